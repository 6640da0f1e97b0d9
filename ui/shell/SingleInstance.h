#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QLocalServer;

namespace VexilUI {

// One running program per data directory. The first start holds a lock file in the folder, found by its
// real path (so a link or another temporary folder reaches the same lock), for as long as it runs; a
// later start finds the lock held, asks the running one to bring its window to the front and leaves.
//
// A lock is held only by a live program: the holder keeps a lock on the open file, which ends with its
// process, and touches the file every few seconds for programs on other computers that share the folder.
// Whatever else stands in the lock's place (an empty or damaged file, one of another computer that nobody
// keeps fresh, a folder, a link, a pipe, an unreadable file) is replaced, never followed or waited on.
// Where the data folder takes no lock file, the lock goes to the first of the spare folders that does
// (the state folder, the runtime folder), named after the data folder's real path.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The channel goes to /tmp until setChannelFolders says otherwise.
    explicit SingleInstance(const QString& dataDirectory, const QStringList& spareFolders = {},
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Claim {
        Claimed,       // this run holds the folder
        HeldElsewhere, // another running program does
        Unavailable,   // no lock can be made anywhere: nothing can be saved in the folder either
    };
    // Makes the folder when missing and takes its lock; waits up to waitMs for a run that is ending.
    Claim claim(int waitMs = 0);
    // The lock file this run holds; empty when none.
    const QString& lockFile() const { return m_lockPath; }

    // Who holds the folder, as its lock says, once claim answered HeldElsewhere.
    struct Holder {
        QString lockFile;
        QString host; // empty when the lock does not say
        qint64 pid = 0;
    };
    const Holder& holder() const { return m_holder; }
    // The holder in words, with its computer and its lock file, for standard error and the dialog.
    static QString heldText(const Holder& holder);

    // The socket's file name for a data directory: the same for every path that reaches the folder.
    static QString serverName(const QString& dataDirectory);
    // The lock's name in a spare folder for a data directory.
    static QString spareLockName(const QString& dataDirectory);

    // Where the socket that later starts talk to may go, first choice first: a folder of the program's own
    // in the runtime folder, in /tmp (named after the user) and in the state folder. Only
    // one that this user owns and nobody else may enter is used (made so when missing).
    static QStringList channelFolders(const QString& runtimeDirectory, const QString& stateDirectory);
    void setChannelFolders(const QStringList& folders) { m_channelFolders = folders; }

    // True when the running program of this user answered that it shows its window. Keeps trying for up
    // to waitMs, since the holder of the lock may not listen yet. Any other user's answer counts for nothing.
    // The token the desktop gave this launch goes along, so the running program may activate its window
    // with it; one the channel cannot carry is left out.
    bool askRunningInstanceToShow(int waitMs = 500, const QByteArray& activationToken = {});
    // Starts answering this user's later starts, and records the socket in the lock, where a later start
    // looks first. Where no channel folder takes the socket it goes to a folder made for this run alone
    // in /tmp, removed at the end. False, with the reason in listenError(), when even that fails (the
    // program runs on, and later starts go by the lock).
    bool listen();
    const QString& listenError() const { return m_listenError; }
    // The socket listened on; empty when none.
    QString socketPath() const;

    // How often the holder touches its lock, and how long a lock of another computer that nobody touches
    // counts as held (milliseconds).
    static constexpr int kTouchMs = 10'000;
    static constexpr int kStaleMs = 60'000;

    // The channel's message is one line of at most this many bytes, its line feed included: a word saying
    // what is asked ("show"), and room for what a later word may carry. A connection that sends more, or
    // has not sent its line within kConnectionMs, is closed; at most kMaxConnections are open at a time.
    static constexpr int kMaxMessageBytes = 256;
    static constexpr int kConnectionMs = 2000;
    static constexpr int kMaxConnections = 8;
    // A show request carries at most one token after its word: printable ASCII without spaces, as long as
    // the line leaves room for.
    static constexpr int kMaxTokenBytes = kMaxMessageBytes - 6; // "show " and the line feed
    static bool carriableToken(QByteArrayView token);

signals:
    // A later start asks for the window, with the token its desktop gave it (empty when none).
    void showRequested(const QByteArray& activationToken);

private:
    void release();
    void accept();
    void record(const QString& socket);

    QString m_directory;
    QStringList m_spareFolders;
    QString m_name;
    QString m_lockPath;
    int m_lockFd = -1;
    Holder m_holder;
    QTimer m_touch;
    QStringList m_channelFolders;
    QString m_listenError;
    QLocalServer* m_server = nullptr;
    QString m_madeFolder; // the folder listen() made for its socket; empty when none
    int m_openConnections = 0;
};

} // namespace VexilUI
