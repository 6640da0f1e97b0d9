#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/values/DataFile.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace VexilUI {

// What a sheet's file holds besides its lines: the line end it writes (the first one in the file; "\n" for
// a file without one) and whether it starts with a UTF-8 byte-order mark. A sheet written back keeps both,
// so a file shared with other editors or kept under version control changes only where it was edited.
struct LineStyle {
    QByteArray lineEnd = "\n";
    bool byteOrderMark = false;

    static LineStyle of(const QByteArray& bytes);
    // The editor's text, whose lines end in "\n", as the file writes it, a piece at a time, each made as
    // it is asked for in one small buffer: a save of a large sheet touches no fresh memory its size.
    VexilCore::DataFile::Pieces pieces(QString text) const;
};

// The text as the editor keeps it: every line end ("\r\n", "\r" or "\n") one "\n".
QString editorLines(QString text);

// The first character of the text that the editor uses to split its own lines (U+2029, U+FDD0, U+FDD1),
// and would write back as a line end; none when the text holds none.
std::optional<char16_t> editorSeparator(const QString& text);

// One sheet's text file: loads it, takes every edit, and writes it back atomically a short delay after
// the last edit, or at the latest once text has waited two seconds, so steady typing is saved too. Those
// saves are written on a thread of their own, from the text as it was when the save began, so a long
// sheet's write and sync never hold up the window; the status says "Saved" only once that write has
// succeeded and no edit came after its text was taken. A
// failed save keeps the text and tries again on the next edit and on a timer of its own. A file that
// cannot be read, or holds a character the editor keeps for itself, makes the store read-only for the rest
// of its life, so the editor never writes over text it could not show as it is.
class NoteStore {
public:
    struct Status {
        enum Kind { Failed, ReadOnly, Saved, Edited };
        Kind kind = Saved;
        QString message; // only for Failed and ReadOnly

        static Status failed(const QString& message) { return {Failed, message}; }
        static Status readOnly(const QString& message) { return {ReadOnly, message}; }
        static Status saved() { return {Saved, {}}; }
        static Status edited() { return {Edited, {}}; }
        bool operator==(const Status& other) const {
            if (kind != other.kind) return false;
            return (kind != Failed && kind != ReadOnly) || message == other.message;
        }
    };

    // The largest sheet file opened: the editor counts its text in int positions.
    static constexpr qint64 kMaxSheetBytes = std::numeric_limits<int>::max();
    // Milliseconds text may wait unsaved while edits keep coming, and between tries after a failed save.
    static constexpr int kMaxPendingMs = 2000;
    static constexpr int kRetryMs = 3000;

    explicit NoteStore(const QString& path);
    // Waits for a save under way, which reports to the store.
    ~NoteStore();
    NoteStore(const NoteStore&) = delete;
    NoteStore& operator=(const NoteStore&) = delete;

    const QString& path() const { return m_filePath; }
    const Status& status() const { return m_currentStatus; }
    // The text the editor shows beside the sheet: "Saved", "Edited" or the message.
    QString statusText() const;

    // Seconds from the last edit to the save; 0.5 by default.
    double saveDelay() const { return m_delaySeconds; }
    void setSaveDelay(double seconds);

    // Text not yet on disk, if any.
    std::optional<QString> pending() const;
    bool isSaveScheduled() const { return m_timer.isActive(); }
    // Whether a save is being written on the save thread.
    bool isSaving() const { return m_saving != nullptr; }

    // The sheet's text, its lines ending in "\n" whatever the file's line ends. Unsaved text wins over
    // the file, so switching back after a failed save never reloads the older file. A file that cannot be
    // read makes the store read-only and gives what could be read of it.
    QString load();
    void textDidChange(const QString& text);
    // The same, with the text read from source only when it is saved or asked for, so that an
    // edit copies nothing; the caller calls keepPending before source goes.
    void textDidChange(std::function<QString()> source);
    // Reads the pending text from its source now and holds it.
    void keepPending();
    // Writes pending text now, on the calling thread, after the save under way (if any) is done: on
    // return the text is on disk or the status says why not.
    void flush();
    // Starts writing pending text on the save thread and returns at once; the status follows once it is
    // written. A save asked for while another is under way follows it.
    void saveInBackground();
    // Waits for the save under way, if any, and takes its result.
    void waitForSave();
    // Forgets text that could not be saved, once it has gone somewhere else or the user gave it up.
    void dropPending();

    // Told of every change of status; the notebook sets it for its current store and clears it.
    std::function<void(const Status&)> onStatus;
    // Told of every change of status too, for the library that keeps the store.
    std::function<void()> onSaveState;

    // One save handed to the save thread.
    struct SaveJob;

private:
    void setStatus(const Status& status);
    // Takes the result of the save under way once it is done.
    void finishSave();

    QString m_filePath;
    LineStyle m_style;
    Status m_currentStatus;
    double m_delaySeconds = 0.5;
    std::optional<QString> m_pendingText;
    std::function<QString()> m_pendingSource; // when set, where the pending text is
    quint64 m_edits = 0;                      // edits so far: a save clears what it wrote only
    std::shared_ptr<SaveJob> m_saving;        // the save under way on the save thread
    bool m_saveAgain = false;                 // a save was asked for while one was under way
    quint64 m_saves = 0;                      // saves begun, naming each to the save thread
    // Hears from the save thread; going with the store, it drops what the thread said too late.
    QObject m_context;
    // Owned by the store, so a scheduled save can never outlive it.
    QTimer m_timer;
    QTimer m_maxWaitTimer;
    QTimer m_retryTimer;
};

// The file's text when it is a regular file that decodes as UTF-8 (a leading byte-order mark is dropped);
// a missing file gives an empty text. Otherwise nullopt, with the reason in error when asked for, and
// for a text that is not valid UTF-8, what can be read of it in readable (invalid bytes as U+FFFD). The
// file's line ends and mark go to style when asked for.
std::optional<QString> readUtf8File(const QString& path, QString* error = nullptr,
                                    QString* readable = nullptr, LineStyle* style = nullptr);

} // namespace VexilUI
