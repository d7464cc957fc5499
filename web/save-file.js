// @ts-check
// Saving a file from the page, in two steps as the save command asks: first a name, then the
// bytes.
//
// Where the browser has the File System Access API (Chrome and Edge), the page asks for the name
// itself and lets the form's rules pass it first, because the browser's save picker empties the
// file the moment it is picked. The picker then confirms the place and asks before a replace:
//   const choice = await pickSaveFile('1000Hz.wav', {description: 'WAVE（.wav）', pattern: '*.wav'});
//                                                      // the form's filter; null: cancelled
//   const reason = await writePickedFile(choice, bytes);   // '': saved, else why not, in Japanese
// The browser swaps the file in only when the write is closed, so a failed write leaves an old
// file whole. A home-screen app, which cannot download, hands the file to the share sheet:
//   const reason = await shareFile(name, bytes);   // '': shared or cancelled
// Elsewhere (Safari, Firefox) the file is downloaded under the proposed name:
//   downloadFile(name, bytes);

// The File System Access API's picker and handle, as far as the page uses them: Chrome's and
// Edge's alone, so far, and not in the DOM's types.
/**
 * @typedef {{description: string, accept: Record<string, string[]>}} PickerType
 * @typedef {{write(bytes: Uint8Array): Promise<void>, close(): Promise<void>, abort(): Promise<void>}} Writable
 * @typedef {{name: string, createWritable(): Promise<Writable>}} FileHandle
 * @typedef {(options: {suggestedName: string, types: PickerType[], excludeAcceptAllOption: boolean}) => Promise<FileHandle>} SavePicker
 * @typedef {{name: string, handle: FileHandle}} Choice
 * @typedef {{description: string, pattern: string}} SaveFilter  the save dialog's filter, as the form gives it
 */
const savePicker = () => /** @type {{showSaveFilePicker?: SavePicker}} */ (globalThis).showSaveFilePicker;
// What was thrown, by its name ('AbortError').
const nameOf = (/** @type {unknown} */ error) => /** @type {{name?: unknown} | null | undefined} */ (error)?.name;

export function hasSavePicker() {
    return typeof savePicker() === 'function';
}

// The picker's file type for the save dialog's filter, "*.wav" offered as ".wav".
/**
 * @param {SaveFilter} filter
 * @returns {PickerType}
 */
export function pickerType(filter, type = 'audio/wav') {
    return {description: filter.description, accept: {[type]: [filter.pattern.replace(/^\*/, '')]}};
}

// Must run in the user's gesture. Resolves to {name, handle}, or null when the user cancelled;
// rejects with the reason, in Japanese, when the browser refuses the picker.
/**
 * @param {string} suggestedName
 * @param {SaveFilter} filter
 * @param {SavePicker | undefined} picker
 * @returns {Promise<Choice | null>}
 */
export async function pickSaveFile(suggestedName, filter, picker = savePicker()) {
    try {
        const types = [pickerType(filter)];
        const handle = await /** @type {SavePicker} */ (picker).call(globalThis, {suggestedName, types, excludeAcceptAllOption: true});
        return {name: handle.name, handle};
    } catch (error) {
        if (nameOf(error) === 'AbortError') return null;
        throw new Error(describeError(error, suggestedName));
    }
}

/**
 * @param {Choice} choice
 * @param {Uint8Array} bytes
 * @returns {Promise<string>}
 */
export async function writePickedFile(choice, bytes) {
    /** @type {Writable | null} */
    let writable = null;
    try {
        writable = await choice.handle.createWritable();
        await writable.write(bytes);
        await writable.close();
        return '';
    } catch (error) {
        // Nothing of a write that did not close reaches the file.
        if (writable) await writable.abort().catch(() => {});
        return describeError(error, choice.name);
    }
}

export function canShareFiles() {
    return typeof navigator.canShare === 'function' && typeof navigator.share === 'function' &&
        navigator.canShare({files: [new File([], 'x.wav', {type: 'audio/wav'})]});
}

// Must run in the user's gesture. The sheet offers 「"ファイル"に保存」 and AirDrop.
/**
 * @param {string} name
 * @param {Uint8Array<ArrayBuffer>} bytes
 * @returns {Promise<string>}
 */
export async function shareFile(name, bytes, type = 'audio/wav') {
    const file = new File([bytes], name, {type});
    try {
        if (!navigator.canShare({files: [file]})) return describeError(null, name);
        await navigator.share({files: [file]});
        return '';
    } catch (error) {
        if (nameOf(error) === 'AbortError') return '';
        // The gesture has run out before the sheet could open.
        if (nameOf(error) === 'NotAllowedError') return 'もう一度「Wave 保存」を押してください。';
        return describeError(error, name);
    }
}

/**
 * @param {string} name
 * @param {Uint8Array<ArrayBuffer>} bytes
 */
export function downloadFile(name, bytes, type = 'audio/wav') {
    const url = URL.createObjectURL(new Blob([bytes], {type}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.rel = 'noopener';
    link.style.display = 'none';
    document.body.append(link);
    link.click();
    link.remove();
    // The download has its own reference to the data once it has started.
    setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The browser's reason as the desktop's warnings put it: what happened and what to do.
/**
 * @param {any} error  whatever was thrown
 * @param {string} name
 */
export function describeError(error, name) {
    switch (error && error.name) {
        case 'NotAllowedError':
        case 'SecurityError':
            return `「${name}」に書き込む許可がありません。別の場所に保存してください。`;
        case 'NoModificationAllowedError':
            return `「${name}」は他のプログラムが使っているため書き込めません。そのプログラムを閉じてから、もう一度保存してください。`;
        case 'QuotaExceededError':
            return `空き容量が足りないため「${name}」を保存できません。空き容量を増やすか、別の場所に保存してください。`;
        case 'NotFoundError':
            return `「${name}」の保存先が見つかりません。別の場所に保存してください。`;
        default: {
            const detail = error && error.message ? `（${error.message}）` : '';
            return `「${name}」の書き込みに失敗しました${detail}。もう一度保存するか、別の場所に保存してください。`;
        }
    }
}
