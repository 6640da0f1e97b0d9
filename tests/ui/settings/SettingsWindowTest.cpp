/*
 * Tests the settings window controller against an in-memory integer store wrapped in Preferences.
 * Each test gets a fresh store, Preferences and controller, and edit() shows the window and puts
 * focus in a field, so that simulated keys reach it. The tests check each row's labels, values and
 * bounds; how typed and committed text is clamped, trimmed or restored; how the window follows
 * preference changes made elsewhere; the steppers and arrow keys; what assistive technology sees;
 * the inverted folders flag; restoring defaults; and strict integer reading.
 */
#include "ui/shell/SettingsWindow.h"
#include "ui/storage/IntStore.h"
#include "ui/storage/Preferences.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace VexilUI;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    // The controller is built last because it takes the Preferences, which in turn read from the
    // store.
    void SetUp() override {
        store = std::make_shared<MemoryIntStore>();
        prefs = std::make_shared<Preferences>(store);
        settings = std::make_unique<SettingsWindowController>(prefs);
    }

    // Reads the raw stored value, so nullopt means the key was never written, unlike the default a
    // Preferences getter would report.
    std::optional<qint64> stored(const char* key) const { return store->intForKey(QString::fromUtf8(key)); }

    // Shows the window and puts the keyboard into a field, as a person editing it would.
    void edit(QLineEdit* field) {
        settings->show();
        // The window must be active before focus and key clicks can reach the field.
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings->window()));
        field->setFocus();
        // Selecting all makes the first key replace the shown value; from the default 15, typing
        // "2" then "0" gives "20" rather than "1520".
        field->selectAll();
    }

    std::shared_ptr<MemoryIntStore> store;
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<SettingsWindowController> settings;
};

} // namespace

TEST_F(SettingsTest, WindowShowsEveryRowWithItsLabelsAndStoredValues) {
    store->set(20, QStringLiteral("fontSize"));
    store->set(1, QStringLiteral("foldersOff"));
    // Rebuilt after the store is written, because the fixture's controller read the store before
    // these values existed.
    settings = std::make_unique<SettingsWindowController>(prefs);
    EXPECT_EQ(settings->window()->windowTitle(), QStringLiteral("Settings"));
    EXPECT_FALSE(settings->window()->isVisible());

    QStringList labels;
    for (QLabel* label : settings->window()->findChildren<QLabel*>())
        labels << label->text();
    for (const char16_t* text :
         {u"Text Size:", u"Max Decimal Places:", u"Currency Decimals:", u"Crypto Decimals:",
          u"CSS em/rem Base:", u"Folders:", u"pt   (11 to 30)", u"(0 to 12, display only)",
          u"USD, EUR \u2026   (0 to 12)", u"BTC, ETH \u2026   (0 to 12)", u"px   (8 to 96)",
          u"Results are rounded for display only; the full value is kept for working."})
        EXPECT_TRUE(labels.contains(QString::fromUtf16(text))) << QString::fromUtf16(text).toStdString();

    // Each tuple holds a row, the value it should show, and its stepper's low and high bounds;
    // only the text size comes from the store, the rest are defaults.
    const std::vector<std::tuple<const SettingsWindowController::Row*, int, int, int>> rows = {
        {&*settings->fontRow(), 20, 11, 30},   {&*settings->decimalsRow(), 8, 0, 12},
        {&*settings->currencyRow(), 2, 0, 12}, {&*settings->cryptoRow(), 8, 0, 12},
        {&*settings->emRow(), 16, 8, 96},
    };
    ASSERT_EQ(settings->rows().size(), 5u);
    for (const auto& [row, value, low, high] : rows) {
        EXPECT_EQ(row->field->text(), QString::number(value));
        EXPECT_EQ(row->field->width(), 52);
        EXPECT_EQ(row->stepper->value(), value);
        EXPECT_EQ(row->stepper->minimum(), low);
        EXPECT_EQ(row->stepper->maximum(), high);
    }
    EXPECT_EQ(settings->foldersCheckbox()->text(), QStringLiteral("Organise Sheets in Folders"));
    // foldersOff stored as 1 leaves the checkbox unchecked, because the box shows the inverse of
    // that flag.
    EXPECT_FALSE(settings->foldersCheckbox()->isChecked());
    EXPECT_EQ(settings->window()->width(), 460);
}

TEST_F(SettingsTest, CommittedTextIsClampedTrimmedOrRestored) {
    const SettingsWindowController::Row& font = *settings->fontRow();
    struct Case {
        const char* typed;
        int stored;
    };
    // The cases run in order and share state: "40" clamps to 30, "5" to 11, and "  12 " is trimmed
    // to 12. Then "" and "abc" cannot be read, so the field is restored to the 12 already stored.
    // "+17" is accepted, and the overlong number clamps to the ceiling of 30.
    for (const Case& c : {Case{"40", 30}, Case{"5", 11}, Case{"  12 ", 12}, Case{"", 12}, Case{"abc", 12},
                          Case{"+17", 17}, Case{"99999999999999999999999", 30}}) {
        SCOPED_TRACE(c.typed);
        font.field->setText(QString::fromUtf8(c.typed));
        settings->commit(font.field);
        EXPECT_EQ(prefs->fontSize(), c.stored);
        EXPECT_EQ(font.field->text(), QString::number(c.stored));
        EXPECT_EQ(font.stepper->value(), c.stored);
    }
}

TEST_F(SettingsTest, TypingAppliesOnlyValidNumbers) {
    const SettingsWindowController::Row& font = *settings->fontRow();
    edit(font.field);
    QSignalSpy changes(prefs.get(), &Preferences::didChange);
    QTest::keyClick(font.field, Qt::Key_2);
    // "2" alone is below the floor of 11, so nothing is stored; "20" is in range and is stored at
    // once, which gives exactly one didChange.
    EXPECT_EQ(stored("fontSize"), std::nullopt); // 2 is outside 11 to 30
    QTest::keyClick(font.field, Qt::Key_0);
    EXPECT_EQ(stored("fontSize"), 20);
    EXPECT_EQ(font.stepper->value(), 20);
    EXPECT_EQ(font.field->text(), QStringLiteral("20"));
    EXPECT_EQ(changes.size(), 1);
    // Spaces count only when the entry is committed.
    font.field->setText(QStringLiteral("  12 "));
    // While typing, text with spaces is not read as a number, so 20 stays; Return commits, and a
    // commit trims the text first.
    settings->textChanged(font.field);
    EXPECT_EQ(prefs->fontSize(), 20);
    QTest::keyClick(font.field, Qt::Key_Return);
    EXPECT_EQ(prefs->fontSize(), 12);
}

TEST_F(SettingsTest, FollowsChangesMadeElsewhereWithoutMovingTheCaret) {
    const SettingsWindowController::Row& font = *settings->fontRow();
    const SettingsWindowController::Row& em = *settings->emRow();
    prefs->setEmBasePixels(20);
    EXPECT_EQ(em.field->text(), QStringLiteral("20"));
    EXPECT_EQ(em.stepper->value(), 20);

    edit(font.field);
    font.field->setText(QStringLiteral("16"));
    font.field->setCursorPosition(1);
    // The same number as the field already shows leaves its text, and so its caret, untouched; a
    // different number rewrites the text and the caret ends after it, at 2.
    prefs->setFontSize(16); // the same number as typed: the caret stays
    EXPECT_EQ(font.field->cursorPosition(), 1);
    prefs->setFontSize(17);
    EXPECT_EQ(font.field->text(), QStringLiteral("17"));
    EXPECT_EQ(font.field->cursorPosition(), 2);
    EXPECT_EQ(font.stepper->value(), 17);
}

TEST_F(SettingsTest, StepperStepsWithinItsBounds) {
    const SettingsWindowController::Row& decimals = *settings->decimalsRow();
    // From the default 8, one step up stores 9; at 12 the up button has no effect, and at 0 the
    // down button has none either.
    decimals.stepper->upButton()->click();
    EXPECT_EQ(prefs->maxDecimals(), 9);
    EXPECT_EQ(decimals.field->text(), QStringLiteral("9"));
    prefs->setMaxDecimals(12);
    decimals.stepper->upButton()->click();
    EXPECT_EQ(prefs->maxDecimals(), 12); // no wrapping
    const SettingsWindowController::Row& currency = *settings->currencyRow();
    prefs->setCurrencyDecimals(0);
    currency.stepper->downButton()->click();
    EXPECT_EQ(prefs->currencyDecimals(), 0);
}

// Up and Down in a field step it as its stepper does, within the same bounds; Escape closes the window.
TEST_F(SettingsTest, ArrowKeysStepAFieldAndEscapeCloses) {
    struct Case {
        const char* name;
        // A plain function pointer chooses the row from the controller; the capture-less lambdas
        // below convert to it.
        const SettingsWindowController::Row& (*row)(const SettingsWindowController&);
        const char* key;
        int start;
        Qt::Key arrow;
        int expected;
    };
    const auto font = [](const SettingsWindowController& s) -> const SettingsWindowController::Row& {
        return *s.fontRow();
    };
    const auto decimals = [](const SettingsWindowController& s) -> const SettingsWindowController::Row& {
        return *s.decimalsRow();
    };
    const auto em = [](const SettingsWindowController& s) -> const SettingsWindowController::Row& {
        return *s.emRow();
    };
    const Case cases[] = {
        {"text size up", font, "fontSize", 15, Qt::Key_Up, 16},
        {"text size down at its floor", font, "fontSize", 11, Qt::Key_Down, 11},
        {"decimals down", decimals, "maxDecimals", 8, Qt::Key_Down, 7},
        {"decimals up at its ceiling", decimals, "maxDecimals", 12, Qt::Key_Up, 12},
        {"em base down at its floor", em, "emBasePixels", 8, Qt::Key_Down, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the starting value within 0 to 100, a range wide enough for every start, so only
        // the field's own bounds can hold it at 11, 12 or 8.
        prefs->write(QString::fromUtf8(c.key), c.start, {0, 100});
        const SettingsWindowController::Row& row = c.row(*settings);
        edit(row.field);
        QTest::keyClick(row.field, c.arrow);
        EXPECT_EQ(stored(c.key), c.expected);
        EXPECT_EQ(row.field->text(), QString::number(c.expected));
        EXPECT_EQ(row.stepper->value(), c.expected);
    }
    // Escape pressed inside a field reaches the window and hides it.
    QTest::keyClick(settings->fontRow()->field, Qt::Key_Escape);
    EXPECT_FALSE(settings->window()->isVisible());
}

// To assistive technology each number is a spin button named by its label, with the stored value and
// its bounds; the arrows, a value set by the screen reader and an edit of its text all reach the setting.
TEST_F(SettingsTest, FieldsAreSpinButtonsNamedByTheirLabels) {
    // Each tuple holds a row, the accessible name expected from its label, the default value and
    // the bounds; the store is empty here, so every value is a default.
    const std::vector<std::tuple<const SettingsWindowController::Row*, const char*, int, int, int>> rows = {
        {&*settings->fontRow(), "Text Size:", 15, 11, 30},
        {&*settings->decimalsRow(), "Max Decimal Places:", 8, 0, 12},
        {&*settings->currencyRow(), "Currency Decimals:", 2, 0, 12},
        {&*settings->cryptoRow(), "Crypto Decimals:", 8, 0, 12},
        {&*settings->emRow(), "CSS em/rem Base:", 16, 8, 96},
    };
    for (const auto& [row, label, value, low, high] : rows) {
        SCOPED_TRACE(label);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(row->field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->role(), QAccessible::SpinBox);
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromUtf8(label));
        QAccessibleValueInterface* number = field->valueInterface();
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(number->currentValue().toInt(), value);
        EXPECT_EQ(number->minimumValue().toInt(), low);
        EXPECT_EQ(number->maximumValue().toInt(), high);
        EXPECT_EQ(number->minimumStepSize().toInt(), 1);
        ASSERT_NE(field->textInterface(), nullptr);
        // The text interface must expose the whole field text, from 0 to its character count, as
        // the decimal value.
        EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()),
                  QString::number(value));
        // The label names the field for assistive technology too.
        const auto relations = field->relations(QAccessible::Label);
        // Exactly one label relation is expected, and its name must be the label text.
        ASSERT_EQ(relations.size(), 1);
        EXPECT_EQ(relations.first().first->text(QAccessible::Name), QString::fromUtf8(label));
    }

    const SettingsWindowController::Row& font = *settings->fontRow();
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(font.field);
    edit(font.field);
    QTest::keyClick(font.field, Qt::Key_Up);
    EXPECT_EQ(field->valueInterface()->currentValue().toInt(), 16);
    // 40 is above the ceiling of 30, so it is clamped to 30, and the field and the reported value
    // both follow.
    field->valueInterface()->setCurrentValue(40); // beyond the bounds: clamped as typed text is
    EXPECT_EQ(prefs->fontSize(), 30);
    EXPECT_EQ(font.field->text(), QStringLiteral("30"));
    EXPECT_EQ(field->valueInterface()->currentValue().toInt(), 30);
    // Replacing characters 0 to 2 turns "30" into "21", which is in range and is stored at once.
    field->editableTextInterface()->replaceText(0, 2, QStringLiteral("21"));
    EXPECT_EQ(prefs->fontSize(), 21);
    EXPECT_EQ(field->valueInterface()->currentValue().toInt(), 21);
    // After these assistive edits the field still holds focus and stays editable.
    EXPECT_TRUE(field->state().focused);
    EXPECT_TRUE(field->state().editable);
}

TEST_F(SettingsTest, FoldersCheckboxWritesTheInvertedFlag) {
    // Folders are enabled at the start, so the box is checked; the first click stores foldersOff
    // as 1 and the second stores 0.
    settings->foldersCheckbox()->click();
    EXPECT_EQ(stored("foldersOff"), 1);
    EXPECT_FALSE(prefs->foldersEnabled());
    settings->foldersCheckbox()->click();
    EXPECT_EQ(stored("foldersOff"), 0);
    // A change made through Preferences unchecks the box, so the window follows the flag.
    prefs->setFoldersEnabled(false);
    EXPECT_FALSE(settings->foldersCheckbox()->isChecked());
}

TEST_F(SettingsTest, RestoreDefaultsWritesOnlyWhatDiffers) {
    QSignalSpy changes(prefs.get(), &Preferences::didChange);
    settings->restoreButton()->click();
    // With nothing stored, restoring writes each key it covers once, and each write announces a
    // change.
    EXPECT_EQ(changes.size(), 6); // nothing stored yet: every key is written once

    changes.clear();
    settings->restoreButton()->click();
    EXPECT_EQ(changes.size(), 0); // all at their defaults: nothing announced

    prefs->setFontSize(22);
    prefs->setCryptoDecimals(3);
    prefs->setFoldersEnabled(false);
    prefs->setDrawerWidth(300);
    prefs->setSnakeBest(40);
    changes.clear();
    settings->restoreButton()->click();
    // Only the text size, crypto decimals and folders flag differ from their defaults, so three
    // changes are announced; drawer width and snake best are not keys the button restores.
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(prefs->fontSize(), 15);
    EXPECT_EQ(prefs->cryptoDecimals(), 8);
    EXPECT_TRUE(prefs->foldersEnabled());
    EXPECT_EQ(prefs->drawerWidth(), 300); // others stay
    EXPECT_EQ(prefs->snakeBest(), 40);
    EXPECT_EQ(settings->fontRow()->field->text(), QStringLiteral("15"));
    EXPECT_TRUE(settings->foldersCheckbox()->isChecked());
}

TEST_F(SettingsTest, ReadsDecimalIntegersStrictly) {
    using R = std::optional<qint64>;
    EXPECT_EQ(SettingsWindowController::readInteger(u"12"), R(12));
    EXPECT_EQ(SettingsWindowController::readInteger(u"-3"), R(-3));
    EXPECT_EQ(SettingsWindowController::readInteger(u"+0"), R(0));
    // Only an optional sign followed by ASCII digits is read: a lone sign, surrounding spaces, a
    // decimal point, hex, an exponent and a non-ASCII digit all give nullopt.
    for (const char16_t* bad : {u"", u"+", u"-", u" 1", u"1 ", u"1.5", u"0x10", u"1e3", u"\u0661"})
        EXPECT_EQ(SettingsWindowController::readInteger(bad), std::nullopt);
    // A negative number too large for qint64 saturates at its minimum instead of failing.
    EXPECT_EQ(SettingsWindowController::readInteger(u"-99999999999999999999"),
              R(std::numeric_limits<qint64>::min()));
}
