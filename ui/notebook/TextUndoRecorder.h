#pragma once

#include "core/values/TextRange.h"

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <optional>

class QUndoStack;

namespace VexilUI {

// One change of the sheet's text: at pos, `removed` was replaced by `inserted`.
struct TextEdit {
    qsizetype pos = 0;
    QString removed;
    QString inserted;
    bool operator==(const TextEdit&) const = default;
};

// The smallest single replacement that turns before into after (common prefix and suffix kept).
TextEdit diffTexts(const QString& before, const QString& after);

// The selection a command found and the one it left, which its undo and redo put back.
struct EditSelections {
    VexilCore::TextRange before;
    VexilCore::TextRange after;
};

class TextUndoRecorder;

// An undoable text change on the notebook's own undo stack. Typing merges into the step before it
// unless it starts a step of its own. Undo selects the text it puts back and redo leaves the caret after
// what it puts in, unless the change came with its selections.
class TextEditCommand : public QUndoCommand {
public:
    TextEditCommand(TextUndoRecorder* recorder, TextEdit edit, const QString& name, bool startsStep = true,
                    std::optional<EditSelections> selections = std::nullopt);
    int id() const override { return 0x7E47; }
    bool mergeWith(const QUndoCommand* other) override;
    void undo() override;
    void redo() override;
    const TextEdit& edit() const { return m_edit; }

private:
    TextUndoRecorder* m_recorder;
    TextEdit m_edit;
    bool m_startsStep;
    std::optional<EditSelections> m_selections;
    bool m_applied = true; // the first redo only records a change the editor already made
};

// Watches the editor's text and turns every change into a command on the stack. Undo and redo put the
// text back through `apply`, while the recorder ignores the change that causes.
//
// Typing (and deleting) joins one undo step until a line feed is typed or deleted, the caret moves away
// from where the last change left it, the selection changes, something is pasted, another sheet is
// loaded, or the typing pauses for `pauseMs`. A line feed is a step of its own.
class TextUndoRecorder {
public:
    using Apply = std::function<void(VexilCore::TextRange range, const QString& text,
                                     VexilCore::TextRange selectionAfter)>;
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;
    static constexpr qint64 pauseMs = 1000;

    TextUndoRecorder(QUndoStack* stack, Apply apply, Clock clock = {});
    void setClock(Clock clock);

    // The text is now this, without an undoable change (a sheet was loaded).
    void reset();
    // The next change starts a new undo step.
    void endStep() { m_stepOpen = false; }
    // The caret or selection is now this: anywhere but where the last change left the caret ends the step.
    void selectionChanged(VexilCore::TextRange selection);
    // The user (or a command) changed the text to this; name is the undo step's name. A command that
    // places the selection itself (moving lines) gives the selections its undo and redo restore.
    // The span of the edits since the last record or reset comes with the characters it took away:
    // the recorder keeps no copy of the text. Without them the change cannot be undone, and the steps
    // before it, made against a text no longer known, are dropped.
    void record(const QString& text, const QString& name, std::optional<EditSelections> selections,
                std::optional<VexilCore::EditSpan> span, const QString& removed);
    bool isApplying() const { return m_applying; }

    void apply(VexilCore::TextRange range, const QString& text, VexilCore::TextRange selectionAfter);

private:
    QUndoStack* m_stack;
    Apply m_apply;
    Clock m_clock;
    bool m_applying = false;
    bool m_stepOpen = false;
    qint64 m_lastChange = 0;
    qsizetype m_caretAfter = -1; // where the last recorded change left the caret
};

} // namespace VexilUI
