#pragma once

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace VexilUI {

// The 0-based line of the end of an editor's selection (its caret when nothing is selected): every line of
// the sheet is one block of the editor, so the block's number is the line's.
inline int caretLineOf(const QTextEdit& editor) {
    const QTextDocument* doc = editor.document();
    const int end = std::min(editor.textCursor().selectionEnd(), doc->characterCount() - 1);
    const QTextBlock block = doc->findBlock(std::max(end, 0));
    return block.isValid() ? block.blockNumber() : 0;
}

} // namespace VexilUI
