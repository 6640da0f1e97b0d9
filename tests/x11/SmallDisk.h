#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/mount.h>

// A 64 KiB tmpfs on a folder, unmounted when the test ends; only root can mount one.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder) : m_folder(folder) {
        QDir().mkpath(folder);
        m_mounted =
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k,mode=0777") == 0;
        if (!m_mounted) m_error = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    // Writes a filler file until the disk refuses another byte.
    void fill() {
        QFile filler(fillerPath());
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    void free() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return QDir(m_folder).filePath(QStringLiteral("filler")); }
    QString m_folder;
    bool m_mounted = false;
    std::string m_error;
};
