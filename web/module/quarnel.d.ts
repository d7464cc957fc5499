// What the module (quarnel.js, built from Bindings.cpp) hands the page, and what it asks of the
// page in return: the face the form calls and the sound output it plays through. Bindings.md
// says what each call does; this is what tsc checks the page against.

declare const named: unique symbol;
/** A value of one of the module's enums (enum_ in Bindings.cpp): one object per value, compared by identity. */
export interface EnumValue<Name extends string> {
    readonly value: number;
    readonly [named]: Name;
}
/** The enum itself: its values by name. */
export type Enum<Names extends string> = {readonly [N in Names]: EnumValue<N>};

export type ControlKindName = 'groupBox' | 'label' | 'scaleMark' | 'button' | 'trackBar' | 'progressBar' | 'panel' | 'paintBox' | 'scrollBar';
export type ColoursName = 'inherited' | 'whiteOnBlack' | 'blackOnHighlightText' | 'teal';
export type DeviceEventName = 'open' | 'done' | 'close' | 'lost';
export type MessageKindName = 'information' | 'warning' | 'question';

export interface Rect {
    left: number;
    top: number;
    width: number;
    height: number;
}

/** A control of the window as the layout table (form/Layout.h, ControlSpec) gives it, in creation order. */
export interface ControlSpec {
    /** The designer name: the face is called with these names and no others. */
    name: string;
    kind: EnumValue<ControlKindName>;
    /** 'ClientArea' or another control's name. */
    parent: string;
    /** From the parent's corner. */
    geometry: Rect;
    caption: string;
    /** 0: the window's font. */
    fontPixels: number;
    bold: boolean;
    centred: boolean;
    colours: EnumValue<ColoursName>;
    minimum: number;
    maximum: number;
    value: number;
    hidden: boolean;
    readsValue: boolean;
    accessibleName: string;
    /** With the browser's key names. */
    description: string;
    toolTip: string;
}

/** An entry of the menu bar: a menu when parent is '', else an item of that menu. */
export interface MenuSpec {
    name: string;
    parent: string;
    /** '&' before the access key; '-' for a separator. */
    caption: string;
    enabled: boolean;
    hidden: boolean;
    /** Choosing it is a click for the form (Form.click); the other items do nothing. */
    acts: boolean;
}

/** A timer of the window, as it starts. */
export interface TimerSpec {
    name: string;
    intervalMs: number;
    /** Its expiry ends a play. */
    endsPlay: boolean;
}

/** A colour scheme as CSS, for the controls whose `colours` it is; text is '' for a control that shows none. */
export interface SchemeCss {
    scheme: EnumValue<ColoursName>;
    text: string;
    background: string;
}

export interface Layout {
    title: string;
    width: number;
    height: number;
    controls: ControlSpec[];
    menu: MenuSpec[];
    timers: TimerSpec[];
    /** The question's buttons ('&' before the access key). */
    messageBox: {yes: string; no: string};
    /** The schemes other than 'inherited'. */
    colours: SchemeCss[];
}

/** What the form shows, by designer name; called only from inside a call into the module. */
export interface FormFace {
    showValue(name: string, text: string): void;
    setEnabled(name: string, enabled: boolean): void;
    /** A slider's or the progress bar's position within its maximum. No event may come back for it. */
    setValue(name: string, value: number, maximum: number): void;
    /** One of the layout's timers. */
    setTimer(name: string, intervalMs: number, armed: boolean): void;
    repaintView(): void;
    closeWindow(): void;
    /** Answered with Form.answer(id, name), or null when cancelled; now or later. */
    askSaveFileName(id: number, title: string, filterDescription: string, filterPattern: string, proposed: string): void;
    /** A modal box titled as the form says: OK for information and a warning, はい and いいえ
     *  (the layout's messageBox) for a question. Answered with Form.answer(id, yes): true for
     *  はい and for a closed OK box. */
    showMessage(id: number, kind: EnumValue<MessageKindName>, title: string, text: string): void;
    /** Whether to ask before replacing: at once. */
    fileExists(name: string): boolean;
    /** bytes is the module's memory: copy it at once. Answered with Form.answer(id, failure), '' when stored. */
    storeFile(id: number, name: string, bytes: Uint8Array): void;
}

/** The sound output the form plays through (audio-output.js). */
export interface FormOutput {
    /** The new handle, or 0 when no sound can be made. */
    open(): number;
    /** samples: interleaved 16-bit stereo in the module's memory, copied at once. */
    write(handle: number, id: number, samples: Int16Array): void;
    reset(handle: number): void;
    close(handle: number): void;
    shutdown(): void;
}

/** An answer to the face's dialog or store call of that number. */
export type Answer = string | boolean | null;

export interface Form {
    click(name: string): void;
    sliderMoved(name: string, position: number): void;
    timerFired(name: string): void;
    setFrequency(hz: number): void;
    /** true when the form took the key, and the browser's own action is to be prevented. */
    keyPress(key: string, focused: string): boolean;
    formClose(): void;
    notify(event: EnumValue<DeviceEventName>, handle: number, id: number): void;
    answer(id: number, value: Answer): void;
    /** 616 × 337 RGBA over the module's memory: copy before calling the module again. */
    viewImage(): Uint8Array;
    /** The tone's frequency in Hz. */
    frequency(): number;
}

/** The form's state as the test site's module shows it to the page's tests. */
export interface FormProbes {
    enabled(name: string): boolean;
    playing(): boolean;
    amplitude(): number;
    zoom(): number;
    dialogOpen(): boolean;
}

export interface QuarnelModule {
    layout(): Layout;
    ControlKind: Enum<ControlKindName>;
    Colours: Enum<ColoursName>;
    DeviceEvent: Enum<DeviceEventName>;
    MessageKind: Enum<MessageKindName>;
    Form: new (face: FormFace, output: FormOutput) => Form;
}

/** Emscripten's settings that the page and the build use: the wasm compiled already, or its bytes. */
export interface ModuleSettings {
    instantiateWasm?(imports: WebAssembly.Imports, receive: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void): object;
    wasmBinary?: Uint8Array;
}
export default function createQuarnel(settings?: ModuleSettings): Promise<QuarnelModule>;
