// The site's save helpers with bytes that a text conversion anywhere on the way would change:
// every byte value, as long as a saved wave file. window.saveTest holds what the test calls.
import {downloadFile, writePickedFile} from '/save-file.js';

const LENGTH = 88506;
const bytes = new Uint8Array(LENGTH);
for (let i = 0; i < LENGTH; ++i) bytes[i] = (i * 7 + (i >> 8)) & 0xFF;
const name = new URLSearchParams(location.search).get('name') || '1000Hz.wav';

// A file handle of the origin's private file system: the same kind of handle the save picker
// gives, without its dialog.
async function privateFile(fileName) {
    const folder = await navigator.storage.getDirectory();
    return folder.getFileHandle(fileName, {create: true});
}

async function readBack(handle) {
    return new Uint8Array(await (await handle.getFile()).arrayBuffer());
}

window.saveTest = {
    // Writes `first`, then over it either the bytes or something the writer refuses; returns
    // the reason and the file's bytes afterwards.
    async overwrite(fileName, refused) {
        const handle = await privateFile(fileName);
        const first = new Uint8Array([1, 2, 3, 4, 5]);
        const before = await writePickedFile({name: fileName, handle}, first);
        const reason = await writePickedFile({name: fileName, handle}, refused ? {type: 'write'} : bytes);
        return {before, reason, after: Array.from(await readBack(handle))};
    },
};

document.getElementById('download').addEventListener('click', () => downloadFile(name, bytes));
document.getElementById('download').disabled = false;
