/*
 * Pins the rules of Preferences over an integer key-value store: each setter clamps its value into
 * a range, writes only when the raw stored value differs, and emits didChange once per write,
 * while getters clamp what they read without writing it back. The table test seeds a
 * MemoryIntStore, runs one action, then compares the emission count and the whole store with what
 * the row expects. Further tests show that didChange fires inside the setter, that writes made
 * straight to the store stay silent until notifyChanged(), and that SettingsIntStore parses an INI
 * file, writes each set at once and makes its files and folders private.
 */
#include "ui/storage/Preferences.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "ui/storage/QtPrinters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace VexilUI;

namespace {

// One table row: the store before, an action on the Preferences, the exact store after, how many
// didChange emissions the action must cause, and an optional check run on the Preferences
// afterwards (nullptr skips it).
struct PrefCase {
    const char* name;
    QHash<QString, qint64> before;
    std::function<void(Preferences&)> act;
    QHash<QString, qint64> after; // the whole store afterwards
    int emissions;
    std::function<void(const Preferences&)> check;
};

} // namespace

TEST(Preferences, WriteRuleAndClampsTable) {
    const QList<PrefCase> cases = {
        {"fresh store reads the defaults",
         {},
         [](Preferences&) {},
         {},
         0,
         [](const Preferences& p) {
             // An empty store yields the defaults; drawerWidth reads 0 even though setters
             // elsewhere in the table keep widths within 160..420, so 0 is a value of its own.
             EXPECT_EQ(p.fontSize(), 15);
             EXPECT_EQ(p.maxDecimals(), 8);
             EXPECT_EQ(p.currencyDecimals(), 2);
             EXPECT_EQ(p.cryptoDecimals(), 8);
             EXPECT_EQ(p.emBasePixels(), 16);
             EXPECT_TRUE(p.foldersEnabled());
             EXPECT_TRUE(p.drawerOpen());
             EXPECT_EQ(p.drawerWidth(), 0);
             EXPECT_EQ(p.resultsPerMille(), 0);
             EXPECT_EQ(p.resultsFraction(), std::nullopt);
             EXPECT_EQ(p.snakeBest(), 0);
             EXPECT_EQ(p.snakeStyle(), 0);
         }},
        {"fontSize 40 stores 30 once",
         {},
         [](Preferences& p) { p.setFontSize(40); },
         {{"fontSize", 30}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.fontSize(), 30); }},
        {"fontSize 30 over a stored 30 posts nothing",
         {{"fontSize", 30}},
         [](Preferences& p) { p.setFontSize(30); },
         {{"fontSize", 30}},
         0,
         nullptr},
        {"40 then 30 is one effective change",
         {},
         [](Preferences& p) {
             // The first call clamps 40 to 30, stores it and emits; the second finds 30 already
             // stored and neither writes nor emits, so the count stays 1.
             p.setFontSize(40);
             p.setFontSize(30);
         },
         {{"fontSize", 30}},
         1,
         nullptr},
        {"a stored 5 reads 11 and is not written back",
         {{"fontSize", 5}},
         [](Preferences&) {},
         {{"fontSize", 5}},
         0,
         [](const Preferences& p) { EXPECT_EQ(p.fontSize(), 11); }},
        {"writing 11 over a stored 5 stores it (raw comparison)",
         {{"fontSize", 5}},
         [](Preferences& p) { p.setFontSize(11); },
         {{"fontSize", 11}},
         1,
         nullptr},
        {"decimals and em base clamp",
         {},
         [](Preferences& p) {
             // Each setter clamps on its own terms: -3 rises to 0, 99 falls to the decimals
             // ceiling 12, 5 stays, and 4 rises to the em base floor 8; all four differ from the
             // empty store, so there are four emissions.
             p.setMaxDecimals(-3);
             p.setCurrencyDecimals(99);
             p.setCryptoDecimals(5);
             p.setEmBasePixels(4);
         },
         {{"maxDecimals", 0}, {"currencyDecimals", 12}, {"cryptoDecimals", 5}, {"emBasePixels", 8}},
         4,
         nullptr},
        {"stored values outside the ranges read clamped",
         {{"maxDecimals", 40}, {"emBasePixels", 1000}},
         [](Preferences&) {},
         {{"maxDecimals", 40}, {"emBasePixels", 1000}},
         0,
         [](const Preferences& p) {
             // Getters clamp on read: 40 decimals read 12 and 1000 pixels read 96, yet the store
             // keeps the raw 40 and 1000 because reading never writes.
             EXPECT_EQ(p.maxDecimals(), 12);
             EXPECT_EQ(p.emBasePixels(), 96);
         }},
        {"folders off stores 1 under foldersOff",
         {},
         [](Preferences& p) { p.setFoldersEnabled(false); },
         {{"foldersOff", 1}},
         1,
         [](const Preferences& p) { EXPECT_FALSE(p.foldersEnabled()); }},
        {"folders on over absent stores 0",
         {},
         [](Preferences& p) { p.setFoldersEnabled(true); },
         {{"foldersOff", 0}},
         1,
         [](const Preferences& p) { EXPECT_TRUE(p.foldersEnabled()); }},
        {"drawer closed stores 1; a negative reads open",
         {{"foldersOff", -4}},
         [](Preferences& p) { p.setDrawerOpen(false); },
         {{"foldersOff", -4}, {"drawerClosed", 1}},
         1,
         [](const Preferences& p) {
             // A stored foldersOff of -4 still reads as enabled, while a stored 1 reads as
             // disabled; drawerClosed uses the same 1-for-closed form.
             EXPECT_FALSE(p.drawerOpen());
             EXPECT_TRUE(p.foldersEnabled());
         }},
        {"drawerWidth 100 stores 160",
         {},
         [](Preferences& p) { p.setDrawerWidth(100); },
         {{"drawerWidth", 160}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.drawerWidth(), 160); }},
        {"drawerWidth 0 stays 0",
         {{"drawerWidth", 300}},
         [](Preferences& p) { p.setDrawerWidth(0); },
         {{"drawerWidth", 0}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.drawerWidth(), 0); }},
        {"drawerWidth negative and huge",
         {},
         [](Preferences& p) {
             // -5 rises to the floor 160 and 5000 falls to the ceiling 420; both writes change the
             // stored value, giving two emissions and a final 420, while the row before shows 0
             // kept as it is.
             p.setDrawerWidth(-5);
             p.setDrawerWidth(5000);
         },
         {{"drawerWidth", 420}},
         2,
         nullptr},
        {"a stored drawerWidth of 1000 reads 420, of -7 reads 160",
         {{"drawerWidth", 1000}, {"snakeBest", -7}},
         [](Preferences&) {},
         {{"drawerWidth", 1000}, {"snakeBest", -7}},
         0,
         [](const Preferences& p) {
             // A stored 1000 reads as the ceiling 420 and a stored snakeBest of -7 reads as its
             // floor 0; neither is written back.
             EXPECT_EQ(p.drawerWidth(), 420);
             EXPECT_EQ(p.snakeBest(), 0);
         }},
        {"resultsFraction 0.0004 stores 1",
         {},
         [](Preferences& p) { p.setResultsFraction(0.0004); },
         {{"resultsFraction", 1}},
         1,
         [](const Preferences& p) {
             // The fraction is kept as whole thousandths: 0.0004 is 0.4 per mille, which rounds to
             // 0, and the floor of 1 lifts it to 1, so it reads back as 0.001.
             EXPECT_EQ(p.resultsFraction(), 0.001);
             EXPECT_EQ(p.resultsPerMille(), 1);
         }},
        {"resultsFraction 0 stores 1, not none",
         {},
         [](Preferences& p) { p.setResultsFraction(0.0); },
         {{"resultsFraction", 1}},
         1,
         nullptr},
        {"resultsFraction none stores 0 and reads none",
         {{"resultsFraction", 400}},
         [](Preferences& p) { p.setResultsFraction(std::nullopt); },
         {{"resultsFraction", 0}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.resultsFraction(), std::nullopt); }},
        {"resultsFraction 0.95 stores 900; 0.0625 rounds half away to 63",
         {},
         [](Preferences& p) {
             // 0.95 is 950 per mille, cut to the ceiling 900; 0.0625 is 62.5, rounded half away
             // from zero to 63. Each differs from what was stored before it, so there are two
             // emissions.
             p.setResultsFraction(0.95);
             p.setResultsFraction(0.0625);
         },
         {{"resultsFraction", 63}},
         2,
         nullptr},
        {"resultsFraction of a stored 5000 reads 0.9",
         {{"resultsFraction", 5000}},
         [](Preferences&) {},
         {{"resultsFraction", 5000}},
         0,
         [](const Preferences& p) { EXPECT_EQ(p.resultsFraction(), 0.9); }},
        {"resultsPerMille shares the key",
         {},
         [](Preferences& p) { p.setResultsPerMille(950); },
         {{"resultsFraction", 900}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.resultsFraction(), 0.9); }},
        {"snakeBest clamps to a million",
         {},
         [](Preferences& p) { p.setSnakeBest(2000000); },
         {{"snakeBest", 1000000}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.snakeBest(), 1000000); }},
        {"snakeStyle reads 1 for a stored 7",
         {{"snakeStyle", 7}},
         [](Preferences& p) { p.setSnakeStyle(9); },
         {{"snakeStyle", 1}},
         1,
         [](const Preferences& p) { EXPECT_EQ(p.snakeStyle(), 1); }},
    };
    // Each row gets a fresh store and Preferences so no row leaks values into another; the spy is
    // attached before the action so only the action's emissions are counted, and comparing the
    // whole hash also catches writes to keys the row did not expect.
    for (const PrefCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<MemoryIntStore>();
        store->values = c.before;
        Preferences prefs(store);
        QSignalSpy spy(&prefs, &Preferences::didChange);
        c.act(prefs);
        if (c.check) c.check(prefs);
        EXPECT_EQ(spy.count(), c.emissions);
        EXPECT_EQ(store->values, c.after);
    }
}

TEST(Preferences, ObserversRunInsideTheSetter) {
    auto store = std::make_shared<MemoryIntStore>();
    Preferences prefs(store);
    int seen = 0;
    // The observer reads fontSize back, so seeing 20 shows the new value is already stored when
    // didChange fires from inside setFontSize.
    QObject::connect(&prefs, &Preferences::didChange, [&] { seen = prefs.fontSize(); });
    prefs.setFontSize(20);
    EXPECT_EQ(seen, 20);

    // A value stored directly announces itself only through notifyChanged().
    prefs.store().set(15, QStringLiteral("fontSize"));
    // Writing through store() goes around the setter, so no signal fires and the observer keeps 20
    // until notifyChanged() emits by hand.
    EXPECT_EQ(seen, 20);
    prefs.notifyChanged();
    EXPECT_EQ(seen, 15);
    // didChangeName is pinned to its exact text, so any change to the constant fails here.
    EXPECT_STREQ(Preferences::didChangeName, "VexilPreferencesDidChange");
}

TEST(SettingsIntStore, ReadsTextFromAnIniFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.filePath(QStringLiteral("Vexil.conf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The keys cover a zero, a value beyond 32 bits, a negative, and three texts that are not
        // plain integers; one more key is left absent.
        f.write("[General]\nzero=0\nsize=17\nbig=9000000000\nneg=-3\nfrac=3.7\nword=abc\nflag=true\n");
    }
    {
        SettingsIntStore store(path);
        // An absent key reads as no value, unlike a stored 0; 9000000000 survives as a 64-bit
        // value, and the decimal, word and boolean texts each read as 0 rather than as no value.
        EXPECT_EQ(store.intForKey(QStringLiteral("absent")), std::nullopt);
        EXPECT_EQ(store.intForKey(QStringLiteral("zero")), 0);
        EXPECT_EQ(store.intForKey(QStringLiteral("size")), 17);
        EXPECT_EQ(store.intForKey(QStringLiteral("big")), 9000000000LL);
        EXPECT_EQ(store.intForKey(QStringLiteral("neg")), -3);
        for (const char* key : {"frac", "word", "flag"})
            EXPECT_EQ(store.intForKey(QString::fromLatin1(key)), 0) << key;
        store.set(21, QStringLiteral("fontSize"));
    }
    // Each set reaches the file at once.
    SettingsIntStore reopened(path);
    EXPECT_EQ(reopened.intForKey(QStringLiteral("fontSize")), 21);
    // A Preferences built on a new store over the same file reads the value the earlier store
    // wrote.
    Preferences prefs(std::make_shared<SettingsIntStore>(path));
    EXPECT_EQ(prefs.fontSize(), 21);
}

// A settings file the store makes, and its folder, are the user's alone; one it writes again keeps its mode.
TEST(SettingsIntStore, AFileItMakesIsPrivateAndOneItRewritesKeepsItsMode) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Under a umask of 022 new files would get 0644 and folders 0755, so the 0600 and 0700 checks
    // below show the store sets these modes itself; the old umask is restored before any
    // expectation runs.
    const mode_t before = ::umask(022);
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        // Only the permission bits are compared, and a failed stat yields -1 so a missing path
        // fails the check instead of passing for some mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    const QString made = tmp.filePath(QStringLiteral("config/Vexil/Vexil.conf"));
    // Neither config nor config/Vexil exists yet, so this one set must make both folders as well
    // as the file.
    SettingsIntStore(made).set(16, QStringLiteral("fontSize"));
    const QString shared = tmp.filePath(QStringLiteral("shared.conf"));
    {
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The existing file gets 0640, a mode the store does not give files it makes, so finding it
    // unchanged after the set shows that an existing mode is kept.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
    SettingsIntStore(shared).set(16, QStringLiteral("fontSize"));
    ::umask(before);
    EXPECT_EQ(modeOf(made), 0600);
    EXPECT_EQ(modeOf(tmp.filePath(QStringLiteral("config/Vexil"))), 0700);
    EXPECT_EQ(modeOf(tmp.filePath(QStringLiteral("config"))), 0700);
    EXPECT_EQ(modeOf(shared), 0640);
    EXPECT_EQ(SettingsIntStore(made).intForKey(QStringLiteral("fontSize")), 16);
}

TEST(SettingsIntStore, UserStoreIsVexilConfUnderTheConfigHome) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Point the user scope at the temporary tree so the real configuration is never touched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.path());
    {
        // Built without a path, the store resolves to Vexil/Vexil.conf under the user scope path
        // set above; the inner scope ends its life before the file is read raw.
        SettingsIntStore store;
        store.set(3, QStringLiteral("maxDecimals"));
        EXPECT_EQ(store.intForKey(QStringLiteral("maxDecimals")), 3);
    }
    QFile conf(tmp.filePath(QStringLiteral("Vexil/Vexil.conf")));
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    // The raw bytes are searched for the plain key=value line, showing the value reached disk in
    // INI form.
    EXPECT_TRUE(conf.readAll().contains("maxDecimals=3"));
}
