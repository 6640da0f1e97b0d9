/*
 * Builds the settings window: five numeric rows, each a NumberField, a Stepper and a unit label
 * bound to Preferences through a getter and a setter, plus a folders checkbox and Restore
 * Defaults. Typing writes a value as soon as it is valid and in range; Return or leaving the field
 * commits a clamped value and rewrites the field; stepper clicks and Up or Down write the stepped
 * value. Every Preferences change runs sync, which copies the stored values back into steppers,
 * fields and checkbox. NumberFieldAccessible presents each field to assistive technology as a spin
 * button.
 */
#include "ui/shell/SettingsWindow.h"

#include "ui/common/Controls.h"
#include "ui/common/Theme.h"
#include "ui/shell/WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace VexilUI {

namespace {

// The stored "foldersOff" key is kept to 0 or 1.
constexpr IntRange foldersRange{0, 1};
const QString foldersOffKey = QStringLiteral("foldersOff");

// Folders are on when the key is absent or below 1: absent gives on, stored 1 gives off.
bool foldersOn(const Preferences& prefs) {
    const std::optional<qint64> stored = prefs.store().intForKey(foldersOffKey);
    return !stored || *stored < 1;
}

// Drawn in the palette's placeholder colour for text that sits beside a control.
QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    label->setPalette(pal);
    return label;
}

// A number field to assistive technology: a spin button whose value and bounds are its stepper's, with the
// field's text to read and edit.
class NumberFieldAccessible : public QAccessibleWidget,
                              public QAccessibleValueInterface,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit NumberFieldAccessible(NumberField* field) : QAccessibleWidget(field, QAccessible::SpinBox) {}

    // All three interfaces are this same object, so a tool asking for value, text or editable text
    // gets the field itself; any other type goes to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
        case QAccessible::ValueInterface:
            return static_cast<QAccessibleValueInterface*>(this);
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return QAccessibleWidget::interface_cast(type);
        }
    }
    // Always editable; selectable only while some text is selected.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        if (field()->hasSelectedText()) state.selectable = true;
        return state;
    }
    // The Value text is the field's text as typed, which can differ from the stepper's value while
    // the user is typing.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return field()->text();
        return QAccessibleWidget::text(t);
    }

    // Value.
    QVariant currentValue() const override { return field()->stepper()->value(); }
    // Goes through enterValue, so the value is clamped and stored as on Return.
    void setCurrentValue(const QVariant& value) override { field()->enterValue(value.toLongLong()); }
    QVariant maximumValue() const override { return field()->stepper()->maximum(); }
    QVariant minimumValue() const override { return field()->stepper()->minimum(); }
    // One, matching a single stepBy.
    QVariant minimumStepSize() const override { return 1; }

    // Text.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit holds at most one selection, at index 0.
        if (index != 0 || !field()->hasSelectedText()) return;
        *start = field()->selectionStart();
        *end = field()->selectionEnd();
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { field()->deselect(); }
    // QLineEdit takes a start and a length, so end - start converts the range.
    void setSelection(int, int start, int end) override { field()->setSelection(start, end - start); }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return field()->text().mid(start, end - start); }
    int characterCount() const override { return int(field()->text().size()); }
    // Computed from font metrics over the text area. For right-aligned "12" of width w, left is
    // area.right() - w and offset 1 starts at left plus the advance of "1". Offsets outside the
    // text give an empty rect.
    QRect characterRect(int offset) const override {
        const QString text = field()->text();
        if (offset < 0 || offset >= text.size()) return {};
        // The field lays its one line out in its own font, aligned in the area inside its frame.
        const QFontMetrics metrics(field()->font());
        const QRect area = field()->contentsRect().marginsRemoved(field()->textMargins());
        const int width = metrics.horizontalAdvance(text);
        const int left = (field()->alignment() & Qt::AlignRight) ? area.right() - width : area.left();
        const QRect glyph(left + metrics.horizontalAdvance(text.left(offset)),
                          area.center().y() - metrics.height() / 2,
                          metrics.horizontalAdvance(text.at(offset)), metrics.height());
        // Assistive tools expect screen coordinates.
        return glyph.translated(field()->mapToGlobal(QPoint(0, 0)));
    }
    // The point comes in screen coordinates and is mapped into the field before the lookup.
    int offsetAtPoint(const QPoint& point) const override {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    // Only moves the caret to the end.
    void scrollToSubstring(int, int end) override { field()->setCursorPosition(end); }
    // No attributes: one run covering the whole text.
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Editing, as typing does it, so the setting follows.
    void deleteText(int start, int end) override {
        // Selecting and then deleting removes the range as a key press over a selection would.
        field()->setSelection(start, end - start);
        field()->del();
    }
    void insertText(int offset, const QString& text) override {
        field()->setCursorPosition(offset);
        field()->insert(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        // Insert over the selection replaces it.
        field()->setSelection(start, end - start);
        field()->insert(text);
    }

private:
    // The widget is always the NumberField this object was made for, so the static_cast holds.
    NumberField* field() const { return static_cast<NumberField*>(widget()); }
};

} // namespace

NumberField::NumberField(const QString& text, Stepper* stepper, QWidget* parent)
    : QLineEdit(text, parent), m_stepper(stepper) {
    installAccessibleFactoryOf<NumberField, NumberFieldAccessible>();
    // A screen reader hears the new value whichever way it came: typed, stepped or changed elsewhere.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Skips the event when no assistive tool is listening.
        if (!QAccessible::isActive()) return;
        // The value reported is the stepper's, not the raw text.
        QAccessibleValueChangeEvent event(this, m_stepper->value());
        QAccessible::updateAccessibility(&event);
    });
}

// Emitting returnPressed sends the value through commit, which build connects to it, so it is
// clamped and stored as if typed and entered.
void NumberField::enterValue(qint64 value) {
    setText(QString::number(value));
    emit returnPressed();
}

// Two arrow buttons stacked with no spacing; holding one repeats its step.
Stepper::Stepper(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {m_up, m_down}) {
        button->setAutoRepeat(true);
        button->setFixedSize(16, 11);
        // The buttons take no focus, so the keyboard stays in the field beside them.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setAccessibleName(QStringLiteral("Increment"));
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

// Clamps to the range and emits nothing, so sync and commit can set it without starting a step.
void Stepper::setValue(int value) {
    m_value = std::clamp(value, m_minimum, m_maximum);
}

void Stepper::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    // The maximum never falls below the minimum: setRange(5, 3) gives 5 to 5, and the current
    // value is clamped again.
    m_maximum = std::max(minimum, maximum);
    setValue(m_value);
}

// At a maximum of 30 with value 30, stepBy(1) clamps 31 back to 30 and still emits stepped.
void Stepper::stepBy(int steps) {
    // No wrapping: a step past a bound stays on it.
    setValue(m_value + steps);
    emit stepped();
}

SettingsWindowController::SettingsWindowController(std::shared_ptr<Preferences> prefs, QObject* parent)
    : QObject(parent), m_prefs(std::move(prefs)) {
    // The window is top-level, with no parent widget; the controller owns it.
    m_window = std::make_unique<QWidget>(nullptr, fixedDialogFlags());
    m_window->setWindowTitle(QStringLiteral("Settings"));
    m_window->resize(420, 210);
    m_foldersCheckbox = new QCheckBox(QStringLiteral("Organise Sheets in Folders"));
    closeOnEscape(m_window.get());
    // build reads the checkbox, so it is made first.
    build();
    // Any change, from this window or elsewhere, refreshes every control.
    connect(m_prefs.get(), &Preferences::didChange, this, &SettingsWindowController::sync);
}

SettingsWindowController::~SettingsWindowController() = default;

// The rows in display order, skipping empty slots; build fills all five.
std::vector<const SettingsWindowController::Row*> SettingsWindowController::rows() const {
    std::vector<const Row*> list;
    for (const std::optional<Row>* row : {&m_fontRow, &m_decimalsRow, &m_currencyRow, &m_cryptoRow, &m_emRow})
        if (*row) list.push_back(&**row);
    return list;
}

void SettingsWindowController::build() {
    Preferences* prefs = m_prefs.get();
    struct Spec {
        std::optional<Row>* slot;
        const char16_t* label;
        IntRange range;
        std::function<int()> get;
        std::function<void(qint64)> set;
        const char16_t* unit;
    };
    // Each spec gives the row's slot, label, range, getter, setter and unit text.
    const Spec specs[] = {
        {&m_fontRow, u"Text Size:", Preferences::fontRange, [prefs] { return prefs->fontSize(); },
         [prefs](qint64 v) { prefs->setFontSize(v); }, u"pt   (11 to 30)"},
        {&m_decimalsRow, u"Max Decimal Places:", Preferences::decimalsRange,
         [prefs] { return prefs->maxDecimals(); }, [prefs](qint64 v) { prefs->setMaxDecimals(v); },
         u"(0 to 12, display only)"},
        {&m_currencyRow, u"Currency Decimals:", Preferences::decimalsRange,
         [prefs] { return prefs->currencyDecimals(); }, [prefs](qint64 v) { prefs->setCurrencyDecimals(v); },
         u"USD, EUR \u2026   (0 to 12)"},
        {&m_cryptoRow, u"Crypto Decimals:", Preferences::decimalsRange,
         [prefs] { return prefs->cryptoDecimals(); }, [prefs](qint64 v) { prefs->setCryptoDecimals(v); },
         u"BTC, ETH \u2026   (0 to 12)"},
        {&m_emRow, u"CSS em/rem Base:", Preferences::emBaseRange, [prefs] { return prefs->emBasePixels(); },
         [prefs](qint64 v) { prefs->setEmBasePixels(v); }, u"px   (8 to 96)"},
    };

    auto* content = new QWidget(m_window.get());
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(12);
    grid->setHorizontalSpacing(10);
    int gridRow = 0;
    for (const Spec& spec : specs) {
        Row row;
        row.range = spec.range;
        row.get = spec.get;
        row.set = spec.set;
        row.stepper = new Stepper(content);
        // The range is narrowed to int for the stepper.
        row.stepper->setRange(int(spec.range.lower), int(spec.range.upper));
        row.stepper->setValue(row.get());
        // The stepper pointer is what rowFor later matches to find the row.
        connect(row.stepper, &Stepper::stepped, this, [this, s = row.stepper] { stepped(s); });
        row.field = new NumberField(QString::number(row.get()), row.stepper, content);
        row.field->setAlignment(Qt::AlignRight);
        row.field->setFixedWidth(52);
        // textEdited fires only on the user's edits, not on setText, so sync's rewrites are not
        // written back.
        connect(row.field, &QLineEdit::textEdited, this, [this, f = row.field] { textChanged(f); });
        connect(row.field, &QLineEdit::returnPressed, this, [this, f = row.field] { commit(f); });
        // Return also finishes editing, so commit can run twice; the second time the field already
        // shows the stored number, and that value is written again.
        connect(row.field, &QLineEdit::editingFinished, this, [this, f = row.field] { commit(f); });
        row.field->installEventFilter(this); // Up and Down step it
        *spec.slot = row;

        auto* label = new QLabel(QString::fromUtf16(spec.label), content);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(row.field); // the field is known by its label's text
        // The unit and range beside it are read with the field ("pt (11 to 30)").
        row.field->setAccessibleDescription(QString::fromUtf16(spec.unit).simplified());
        auto* stack = new QHBoxLayout;
        stack->setSpacing(6);
        stack->addWidget(row.field);
        stack->addWidget(row.stepper);
        // The visible unit keeps its spacing; only the accessible description is collapsed.
        stack->addWidget(secondaryLabel(QString::fromUtf16(spec.unit), content));
        stack->addStretch(1);
        grid->addWidget(label, gridRow, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addLayout(stack, gridRow, 1);
        ++gridRow;
    }
    m_foldersCheckbox->setParent(content);
    // Shows the stored state.
    m_foldersCheckbox->setChecked(foldersOn(*m_prefs));
    m_foldersCheckbox->setAccessibleDescription(QStringLiteral(
        "When off, every sheet is listed on its own. Your folders come back when you turn this on again."));
    // clicked fires only on the user's click, not on setChecked in sync, so sync does not write
    // back.
    connect(m_foldersCheckbox, &QCheckBox::clicked, this, &SettingsWindowController::foldersToggled);
    auto* foldersLabel = new QLabel(QStringLiteral("Folders:"), content);
    foldersLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(foldersLabel, gridRow, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_foldersCheckbox, gridRow, 1);

    auto* note = secondaryLabel(
        QStringLiteral("Results are rounded for display only; the full value is kept for working."), content);
    note->setWordWrap(true);
    QFont noteFont = note->font();
    noteFont.setPixelSize(11);
    note->setFont(noteFont);

    m_restoreButton = new QPushButton(QStringLiteral("Restore Defaults"), content);
    m_restoreButton->setAutoDefault(false);
    connect(m_restoreButton, &QPushButton::clicked, this, &SettingsWindowController::restoreDefaults);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 22, 20, 18);
    column->setSpacing(0);
    auto* gridLine = new QHBoxLayout;
    gridLine->addLayout(grid);
    gridLine->addStretch(1);
    column->addLayout(gridLine);
    column->addSpacing(16);
    column->addWidget(note);
    column->addSpacing(14);
    column->addWidget(m_restoreButton, 0, Qt::AlignRight);

    content->setFixedWidth(460);
    auto* outer = new QVBoxLayout(m_window.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content);
    content->adjustSize();
    // The content's width is fixed at 460 and the window takes the content's height, replacing the
    // 420 by 210 size set in the constructor.
    m_window->setFixedSize(content->sizeHint().expandedTo(QSize(460, 0)));
}

void SettingsWindowController::show() {
    showCentred(m_window.get());
}

// Matches a row's stepper or field; any other object gives null.
const SettingsWindowController::Row* SettingsWindowController::rowFor(const QObject* control) const {
    for (const Row* row : rows())
        if (row->stepper == control || row->field == control) return row;
    return nullptr;
}

// Accepts an optional sign followed only by ASCII digits, with no spaces. Empty or sign-only text
// gives nullopt, "+7" gives 7, "1 2" gives nullopt, and a number past the qint64 range saturates
// at min or max instead of failing.
std::optional<qint64> SettingsWindowController::readInteger(QStringView text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i >= text.size()) return std::nullopt;
    // Accumulate towards the sign so the most negative value fits too.
    qint64 value = 0;
    bool saturated = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // After saturation the remaining characters are still checked, so "99999999999999999999x"
        // still gives nullopt.
        if (saturated) continue;
        if (negative) {
            // For a negative quotient, truncation rounds up, which makes this test exact. With
            // digit 8, (min + 8) / 10 is -922337203685477580; that value times 10 minus 8 is
            // exactly min and fits. With digit 9 the bound is -922337203685477579, so
            // -922337203685477580 saturates.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10) {
                value = std::numeric_limits<qint64>::min();
                saturated = true;
            } else {
                value = value * 10 - digit;
            }
        } else if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
            saturated = true;
        } else {
            value = value * 10 + digit;
        }
    }
    return value;
}

// Writes the stepper's already clamped value, then sync shows it in the field.
void SettingsWindowController::stepped(Stepper* stepper) {
    const Row* row = rowFor(stepper);
    if (!row) return;
    row->set(stepper->value());
    sync();
}

// Up or Down, with no modifier but the keypad's, on a row's field steps that row and is consumed;
// every other key or object passes on.
bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool up = key->key() == Qt::Key_Up;
    const Row* row = rowFor(watched);
    // Shift+Up, for example, is passed on untouched.
    if (!row || (!up && key->key() != Qt::Key_Down) || (key->modifiers() & ~Qt::KeypadModifier))
        return QObject::eventFilter(watched, event);
    // As the field's stepper does, within the same bounds.
    row->stepper->stepBy(up ? 1 : -1);
    return true;
}

// With the text size range of 11 to 30, typing "1" writes nothing and "12" then writes 12. The
// field text is not touched here, so the caret stays.
void SettingsWindowController::textChanged(QLineEdit* field) {
    const Row* row = rowFor(field);
    if (!row) return;
    // Only a number that is already valid counts while the user is still typing.
    const std::optional<qint64> value = readInteger(field->text());
    if (!value || *value < row->range.lower || *value > row->range.upper) return;
    row->set(*value);
    row->stepper->setValue(int(*value));
}

void SettingsWindowController::commit(QLineEdit* field) {
    const Row* row = rowFor(field);
    if (!row) return;
    QString text = field->text();
    qsizetype start = 0;
    qsizetype end = text.size();
    // readInteger rejects spaces and tabs, so they are trimmed only from the ends, and only at
    // commit.
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    text = text.mid(start, end - start);
    // " 45 " in the text size row parses to 45 and is stored as 30; text that does not parse
    // writes nothing.
    if (const std::optional<qint64> value = readInteger(text))
        row->set(std::clamp(*value, row->range.lower, row->range.upper));
    // Whatever was typed, the field ends showing what is stored.
    const int stored = row->get();
    field->setText(QString::number(stored)); // the caret goes to the end
    // The stepper is updated without emitting stepped.
    row->stepper->setValue(stored);
}

// An unfocused field is simply updated when it differs. In a focused field, typing "07" while 7 is
// stored leaves "07" and the caret in place.
void SettingsWindowController::show(int value, QLineEdit* field, bool force) {
    const QString text = QString::number(value);
    if (!field->hasFocus()) {
        if (field->text() != text) field->setText(text);
        return;
    }
    // A change that echoes what is being typed leaves the caret where it is.
    if (!force && readInteger(field->text()) == std::optional<qint64>(value)) return;
    field->setText(text); // the caret goes to the end
}

// Copies every row's stored value into its stepper and field, then the folders state into the
// checkbox.
void SettingsWindowController::sync() {
    for (const Row* row : rows()) {
        const int value = row->get();
        row->stepper->setValue(value);
        show(value, row->field, false);
    }
    m_foldersCheckbox->setChecked(foldersOn(*m_prefs));
}

void SettingsWindowController::foldersToggled() {
    // The checkbox is inverted into the key: checked writes 0 and unchecked writes 1.
    m_prefs->write(foldersOffKey, m_foldersCheckbox->isChecked() ? 0 : 1, foldersRange);
}

void SettingsWindowController::restoreDefaults() {
    // Only a key that differs from its default is written, and only that write is announced.
    m_prefs->write(QStringLiteral("fontSize"), Preferences::defaultFontSize, Preferences::fontRange);
    m_prefs->write(QStringLiteral("maxDecimals"), Preferences::defaultDecimals, Preferences::decimalsRange);
    m_prefs->write(QStringLiteral("currencyDecimals"), Preferences::defaultCurrencyDecimals,
                   Preferences::decimalsRange);
    m_prefs->write(QStringLiteral("cryptoDecimals"), Preferences::defaultCryptoDecimals,
                   Preferences::decimalsRange);
    m_prefs->write(QStringLiteral("emBasePixels"), Preferences::defaultEmBase, Preferences::emBaseRange);
    // Writing 0 turns folders back on.
    m_prefs->write(foldersOffKey, 0, foldersRange);
    // Refreshes the controls directly, whether or not any write was announced.
    sync();
}

} // namespace VexilUI
