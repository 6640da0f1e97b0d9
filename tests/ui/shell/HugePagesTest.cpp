#include "ui/shell/HugePages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace VexilUI;

TEST(HugePages, AskedForAfterTheUsersOwnSettingsUnlessTheyAlreadySayEitherWay) {
    struct Case {
        QByteArray users;
        std::optional<QByteArray> ours;
    };
    const Case cases[] = {
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", std::nullopt},
        {"glibc.malloc.arena_max=4:glibc.malloc.hugetlb=2", std::nullopt},
        // Another setting that merely starts alike is not this one.
        {"glibc.malloc.hugetlbx=0", "glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HugePages::tunablesWithHugePages(c.users), c.ours) << c.users.constData();
}

TEST(HugePages, OnlyASheetFileOfTheLengthCounts) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    EXPECT_FALSE(HugePages::libraryHoldsALongSheet(data.path())) << "no pages folder";
    const QDir pages(data.filePath(QStringLiteral("pages")));
    ASSERT_TRUE(QDir().mkpath(pages.path()));
    // Files of a set length without writing them: a length is all that is looked at.
    const auto make = [&](const QString& name, qint64 size) {
        QFile file(pages.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    };
    make(QStringLiteral("11111111-1111-4111-8111-111111111111.txt"), HugePages::kSheetBytes - 1);
    make(QStringLiteral("B.json"), HugePages::kSheetBytes);
    // Nor is a file whose name is no sheet's.
    make(QStringLiteral("notes.txt"), HugePages::kSheetBytes);
    EXPECT_FALSE(HugePages::libraryHoldsALongSheet(data.path()));
    // A link to a long file is no sheet: the store never opens one.
    ASSERT_TRUE(QFile::link(pages.filePath(QStringLiteral("B.json")),
                            pages.filePath(QStringLiteral("22222222-2222-4222-8222-222222222222.txt"))));
    EXPECT_FALSE(HugePages::libraryHoldsALongSheet(data.path()));
    make(QStringLiteral("33333333-3333-4333-8333-333333333333.txt"), HugePages::kSheetBytes);
    EXPECT_TRUE(HugePages::libraryHoldsALongSheet(data.path()));
}

TEST(HugePages, TheUsersVariableIsPutBackAsItWas) {
    const auto value = [](const char* name) -> std::optional<QByteArray> {
        const char* v = std::getenv(name);
        return v ? std::optional<QByteArray>(v) : std::nullopt;
    };
    struct Case {
        const char* users; // as kept across the restart: "" when the user had none
        std::optional<QByteArray> after;
    };
    for (const Case& c :
         {Case{"", std::nullopt}, Case{"glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4"}}) {
        ::setenv(HugePages::kTunables, "glibc.malloc.hugetlb=1", 1);
        ::setenv(HugePages::kUsersTunables, c.users, 1);
        HugePages::restoreUsersTunables();
        EXPECT_EQ(value(HugePages::kTunables), c.after) << c.users;
        EXPECT_EQ(value(HugePages::kUsersTunables), std::nullopt);
    }
    // Without a restart nothing is touched.
    ::setenv(HugePages::kTunables, "glibc.malloc.arena_max=2", 1);
    HugePages::restoreUsersTunables();
    EXPECT_EQ(value(HugePages::kTunables), QByteArray("glibc.malloc.arena_max=2"));
    ::unsetenv(HugePages::kTunables);
}
