#include "ui/storage/NoteStore.h"

#include "core/values/DataFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace VexilUI {

namespace {

const QByteArray kByteOrderMark = "\xEF\xBB\xBF";

// Whether the user took the right to write the file away: the system refuses this user, or no one at all
// may write it (which root's rights would pass over). A missing file may be made.
bool writeProtected(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return false;
    return (st.st_mode & 0222) == 0 || (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 &&
                                        (errno == EACCES || errno == EPERM || errno == EROFS));
}

} // namespace

// One save handed to the save thread: what to write, and, once done, whether it was written.
struct NoteStore::SaveJob {
    QString path;
    LineStyle style;
    QString text; // shares the editor's text until it is written
    quint64 edits = 0;
    quint64 serial = 0;
    std::function<void()> tell; // called on the save thread once written, before done is set

    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::optional<QString> error;

    void run() {
        std::optional<QString> result =
            VexilCore::DataFile::write(path, style.pieces(std::exchange(text, {})));
        tell();
        const std::lock_guard lock(mutex);
        error = std::move(result);
        done = true;
        doneChanged.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex);
        doneChanged.wait(lock, [this] { return done; });
    }
};

namespace {

// The one thread that writes the sheets' saves, in the order they were asked for. It lives until the
// program ends, which waits for the saves still queued.
class SaveThread {
public:
    static void post(std::shared_ptr<NoteStore::SaveJob> job);

private:
    SaveThread() : m_thread([this] { serve(); }) {}
    ~SaveThread() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void serve() {
        for (;;) {
            std::shared_ptr<NoteStore::SaveJob> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty()) return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job->run();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<NoteStore::SaveJob>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last, so it starts once the rest is made
};

void SaveThread::post(std::shared_ptr<NoteStore::SaveJob> job) {
    static SaveThread thread;
    {
        const std::lock_guard lock(thread.m_mutex);
        thread.m_jobs.push_back(std::move(job));
    }
    thread.m_wake.notify_one();
}

} // namespace

LineStyle LineStyle::of(const QByteArray& bytes) {
    LineStyle style;
    style.byteOrderMark = bytes.startsWith(kByteOrderMark);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') break;
        if (bytes[i] == '\r') {
            style.lineEnd = i + 1 < bytes.size() && bytes[i + 1] == '\n' ? "\r\n" : "\r";
            break;
        }
    }
    return style;
}

VexilCore::DataFile::Pieces LineStyle::pieces(QString text) const {
    // Characters per piece: its bytes stay in the processor's cache on their way to the file.
    constexpr qsizetype kPiece = 32 * 1024;
    return [style = *this, text = std::move(text), at = qsizetype(0), bytes = QByteArray()]() mutable {
        if (at >= text.size()) {
            // Given up with the last piece, so that an edit made while the file is synced copies nothing.
            text = QString();
            bytes = QByteArray();
            return QByteArrayView();
        }
        qsizetype end = std::min(at + kPiece, text.size());
        // A pair of surrogates is one character: it is never split between pieces.
        if (end < text.size() && text.at(end - 1).isHighSurrogate()) ++end;
        const QStringView piece = QStringView(text).mid(at, end - at);
        const qsizetype mark = at == 0 && style.byteOrderMark ? kByteOrderMark.size() : 0;
        QStringEncoder utf8(QStringConverter::Utf8);
        bytes.resize(mark + utf8.requiredSpace(piece.size()));
        if (mark) std::copy(kByteOrderMark.begin(), kByteOrderMark.end(), bytes.begin());
        bytes.truncate(utf8.appendToBuffer(bytes.data() + mark, piece) - bytes.constData());
        if (style.lineEnd != "\n") bytes.replace('\n', style.lineEnd);
        at = end;
        return QByteArrayView(bytes);
    };
}

QString editorLines(QString text) {
    if (!text.contains(u'\r')) return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

std::optional<char16_t> editorSeparator(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2029 || u == 0xFDD0 || u == 0xFDD1) return u;
    }
    return std::nullopt;
}

std::optional<QString> readUtf8File(const QString& path, QString* error, QString* readable,
                                    LineStyle* style) {
    const VexilCore::DataFile::ReadResult file = VexilCore::DataFile::read(path, NoteStore::kMaxSheetBytes);
    if (file.kind == VexilCore::DataFile::ReadResult::Missing) return QString();
    if (!file.ok()) {
        if (error) *error = file.error;
        return std::nullopt;
    }
    if (style) *style = LineStyle::of(file.bytes);
    // fromUtf8 would quietly substitute U+FFFD and the next save would corrupt the file for good.
    // Stateless, so a sequence cut off at the end of the file counts as an error instead of being
    // held back as state and dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(file.bytes);
    if (decoder.hasError()) {
        if (error) *error = QStringLiteral("Not valid UTF-8 text");
        if (readable) *readable = std::move(text); // each invalid byte decoded as U+FFFD
        return std::nullopt;
    }
    return text;
}

NoteStore::NoteStore(const QString& path) : m_filePath(path) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    m_maxWaitTimer.setSingleShot(true);
    m_maxWaitTimer.setInterval(kMaxPendingMs);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryMs);
    for (QTimer* t : {&m_timer, &m_maxWaitTimer, &m_retryTimer})
        QObject::connect(t, &QTimer::timeout, t, [this] { saveInBackground(); });
}

NoteStore::~NoteStore() {
    // The save thread tells the store through m_context: it must not outlive the store.
    if (m_saving) m_saving->wait();
}

void NoteStore::setSaveDelay(double seconds) {
    m_delaySeconds = seconds;
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, 0.0, 86400000.0) : 0.0;
    m_timer.setInterval(int(std::lround(ms)));
}

QString NoteStore::statusText() const {
    switch (m_currentStatus.kind) {
    case Status::Saved:
        return QStringLiteral("Saved");
    case Status::Edited:
        return QStringLiteral("Edited");
    case Status::Failed:
    case Status::ReadOnly:
        break;
    }
    return m_currentStatus.message;
}

std::optional<QString> NoteStore::pending() const {
    if (m_pendingSource) return m_pendingSource();
    return m_pendingText;
}

void NoteStore::keepPending() {
    if (m_pendingSource) m_pendingText = std::exchange(m_pendingSource, nullptr)();
}

QString NoteStore::load() {
    if (const std::optional<QString> text = pending()) return *text;
    QString error;
    QString readable;
    if (const auto text = readUtf8File(m_filePath, &error, &readable, &m_style)) {
        // The editor would take such a character for a line end and write one in its place.
        if (const auto separator = editorSeparator(*text)) {
            const QString code = QStringLiteral("U+") + QString::number(*separator, 16).toUpper();
            setStatus(
                Status::readOnly(QStringLiteral("This sheet holds the character %1, which the editor keeps "
                                                "for its own use, so edits won't be saved")
                                     .arg(code)));
        } else if (writeProtected(m_filePath)) {
            // A save would put a new file in its place, whatever its mode says.
            setStatus(
                Status::readOnly(QStringLiteral("This sheet's file is read-only, so edits won't be saved")));
        }
        return editorLines(*text);
    }
    setStatus(
        Status::readOnly(QStringLiteral("Couldn't read this sheet, so edits won't be saved: ") + error));
    // Shown, never saved: a read-only store writes nothing.
    return readable;
}

void NoteStore::textDidChange(const QString& text) {
    textDidChange([text] { return text; });
    keepPending();
}

void NoteStore::textDidChange(std::function<QString()> source) {
    if (m_currentStatus.kind == Status::ReadOnly) return;
    ++m_edits;
    m_pendingText.reset();
    m_pendingSource = std::move(source);
    setStatus(Status::edited());
    m_timer.start();
    if (!m_maxWaitTimer.isActive()) m_maxWaitTimer.start();
}

void NoteStore::flush() {
    m_timer.stop();
    m_maxWaitTimer.stop();
    m_retryTimer.stop();
    // The save asked for meanwhile is this one.
    m_saveAgain = false;
    waitForSave();
    const std::optional<QString> text = pending();
    if (!text || m_currentStatus.kind == Status::ReadOnly) return;
    if (const auto error = VexilCore::DataFile::write(m_filePath, m_style.pieces(*text))) {
        setStatus(Status::failed(QStringLiteral("Not saved: ") + *error));
        m_retryTimer.start();
        return;
    }
    m_pendingText.reset();
    m_pendingSource = nullptr;
    setStatus(Status::saved());
}

void NoteStore::saveInBackground() {
    m_timer.stop();
    m_maxWaitTimer.stop();
    m_retryTimer.stop();
    if (m_saving) {
        m_saveAgain = true;
        return;
    }
    std::optional<QString> text = pending();
    if (!text || m_currentStatus.kind == Status::ReadOnly) return;
    auto job = std::make_shared<SaveJob>();
    job->path = m_filePath;
    job->style = m_style;
    job->text = std::move(*text);
    job->edits = m_edits;
    job->serial = ++m_saves;
    // The word comes just before the job says it is done: waiting for that takes no time.
    job->tell = [this, serial = job->serial] {
        QMetaObject::invokeMethod(
            &m_context,
            [this, serial] {
                if (m_saving && m_saving->serial == serial) waitForSave();
            },
            Qt::QueuedConnection);
    };
    m_saving = job;
    SaveThread::post(std::move(job));
}

void NoteStore::waitForSave() {
    if (!m_saving) return;
    m_saving->wait();
    finishSave();
}

void NoteStore::finishSave() {
    const std::shared_ptr<SaveJob> job = std::exchange(m_saving, nullptr);
    std::optional<QString> error;
    {
        const std::lock_guard lock(job->mutex);
        error = job->error;
    }
    if (error && !m_pendingText && !m_pendingSource) {
        // The text was given up while it was written: there is nothing left to save.
    } else if (error) {
        setStatus(Status::failed(QStringLiteral("Not saved: ") + *error));
        if (!m_saveAgain) m_retryTimer.start();
    } else if (job->edits == m_edits && m_currentStatus.kind != Status::ReadOnly) {
        // Nothing was typed since the text was taken: it is what is on disk.
        m_pendingText.reset();
        m_pendingSource = nullptr;
        setStatus(Status::saved());
    }
    if (std::exchange(m_saveAgain, false)) saveInBackground();
}

void NoteStore::dropPending() {
    m_timer.stop();
    m_maxWaitTimer.stop();
    m_retryTimer.stop();
    m_pendingText.reset();
    m_pendingSource = nullptr;
}

void NoteStore::setStatus(const Status& status) {
    if (status == m_currentStatus) return;
    m_currentStatus = status;
    if (onStatus) onStatus(m_currentStatus);
    if (onSaveState) onSaveState();
}

} // namespace VexilUI
