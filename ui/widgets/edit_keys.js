// The edit shortcuts of the text inputs. With Control held the key text is a
// control character, so the letters are matched by key code as well: the
// Latin key and the Cyrillic letter that the Russian layout puts on it.
.pragma library

const None = 0
const SelectAll = 1
const Copy = 2
const Paste = 3
const Cut = 4

const letterRules = [
    { command: SelectAll, keys: [0x41, 0x0424, 0x0444], texts: ["a", "A", "ф", "Ф"] },
    { command: Copy, keys: [0x43, 0x0421, 0x0441], texts: ["c", "C", "с", "С"] },
    { command: Paste, keys: [0x56, 0x041c, 0x043c], texts: ["v", "V", "м", "М"] },
    { command: Cut, keys: [0x58, 0x0427, 0x0447], texts: ["x", "X", "ч", "Ч"] }
]

const controlModifier = 0x04000000
const shiftModifier = 0x02000000
const keyInsert = 0x01000006
const keyDelete = 0x01000007

// The command of a key press, or None. Only Control resp. Shift is looked at;
// the other modifiers are not, so Control+Shift+C copies.
function command(key, text, modifiers) {
    if (modifiers & controlModifier) {
        for (const rule of letterRules) {
            if (rule.keys.indexOf(key) >= 0 || rule.texts.indexOf(text) >= 0)
                return rule.command
        }
        if (key === keyInsert)
            return Copy
    }
    if (modifiers & shiftModifier) {
        if (key === keyInsert)
            return Paste
        if (key === keyDelete)
            return Cut
    }
    return None
}
