// Sheet files brought from other editors, in the real program: a key typed into one changes the file by
// that key alone, its line ends and byte-order mark kept; a file holding the editor's own separator is left
// as it is.
#include "DesktopFixture.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kBroughtSheet = QStringLiteral("66666666-6666-4666-8666-666666666666");

class LineEndsDesktop : public DesktopFixture {
protected:
    QByteArray bytesOnDisk() const {
        QFile file(x.sheetPath(kBroughtSheet));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Starts the program on the file, types a key and ends the program.
    void typeInto(const QString& text) {
        x.seed({{kBroughtSheet, QStringLiteral("Brought"), text}}, {}, kBroughtSheet);
        ASSERT_NO_FATAL_FAILURE(launch());
        x.type(QStringLiteral("x"));
    }
    void quit() {
        x.sendTerm();
        EXPECT_TRUE(x.waitForExit(15'000));
    }
};

} // namespace

TEST_F(LineEndsDesktop, ATypedKeyIsTheFilesOnlyChange) {
    const struct {
        const char* what;
        QString text;
        QByteArray saved;
    } cases[] = {
        {"CRLF", QStringLiteral("12 + 3\r\nrent 1450\r\nsum\r\n"), "12 + 3\r\nrent 1450\r\nsum\r\nx"},
        {"CR", QStringLiteral("12 + 3\rrent 1450\rsum\r"), "12 + 3\rrent 1450\rsum\rx"},
        {"mixed, CRLF first", QStringLiteral("12 + 3\r\nrent 1450\nsum\r"),
         "12 + 3\r\nrent 1450\r\nsum\r\nx"},
        {"byte-order mark", QStringLiteral("\uFEFF12 + 3\nsum\n"),
         "\xEF\xBB\xBF"
         "12 + 3\nsum\nx"},
        {"byte-order mark and CRLF", QStringLiteral("\uFEFF12 + 3\r\nsum"),
         "\xEF\xBB\xBF"
         "12 + 3\r\nsumx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(typeInto(c.text));
        const bool saved = XSession::waitFor([&] { return bytesOnDisk() == c.saved; }, saveTimeoutMs);
        EXPECT_TRUE(saved) << c.what << ": the file holds \""
                           << bytesOnDisk().toPercentEncoding(" +").toStdString() << "\" (screenshot "
                           << shot(c.what) << ")";
        quit();
    }
}

TEST_F(LineEndsDesktop, AFileWithAParagraphSeparatorOpensReadOnlyAndStaysUntouched) {
    const QString text = QStringLiteral("12 + 3\r\nrent \u2029 1450\r\nsum\r\n");
    ASSERT_NO_FATAL_FAILURE(typeInto(text));
    // Longer than the save delay and the longest wait of typed text.
    QThread::msleep(3000);
    EXPECT_EQ(bytesOnDisk(), text.toUtf8());
    quit();
    EXPECT_EQ(bytesOnDisk(), text.toUtf8());
}
