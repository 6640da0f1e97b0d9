#pragma once

#include "core/document/Formatting.h"
#include "core/document/Incremental.h"
#include "core/document/LineOutcome.h"
#include "core/rates/RatesService.h"
#include "core/values/Calendar.h"
#include "core/values/EvalContext.h"
#include "core/values/TextRange.h"
#include "ui/notebook/HelpPopover.h"
#include "ui/notebook/NotebookTextView.h"
#include "ui/notebook/RootView.h"
#include "ui/notebook/SaveLabel.h"
#include "ui/notebook/TextUndoRecorder.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>

class QMenu;
class QUndoStack;
class QVariantAnimation;
class QWidget;

namespace VexilUI {

class DrawerEdgeView;
class ElidedLabel;
class HelpButton;
class NoteStore;
class NotebookScrollView;
enum class TextReader : int;
class Pasteboard;
class Preferences;
class ResultsAccessibility;
class StatusButton;
class TintView;
class WordmarkLabel;

// The controller of the main window's content: it builds the notebook's views, re-evaluates the sheet on
// every edit and shows the results, the total, the rates state and the save state, and carries the
// notebook's commands.
class NotebookController : public QObject {
    Q_OBJECT
public:
    // Menu commands whose state the controller decides.
    enum class Command {
        MoveLineUp,
        MoveLineDown,
        InsertLineReference,
        CopyAllResults,
        CopyTotal,
        BiggerFont,
        SmallerFont,
        ResetFont,
        RefreshRates,
        ShowAbout,
        ShowHelp,
        ToggleDrawer,
    };
    struct MenuState {
        bool enabled = true;
        std::optional<QString> title; // a new title for the item, when it has one
    };

    static constexpr qreal minNotebookWidth = 400;
    static const QStringList& hintLines();
    static QString drawerTitle(bool open);

    NotebookController(std::shared_ptr<Preferences> prefs, std::shared_ptr<NoteStore> notes,
                       std::shared_ptr<VexilCore::RatesService> rates, QObject* parent = nullptr);
    ~NotebookController() override;

    // --- Views ------------------------------------------------------------------------------------
    RootView* rootView() const { return m_rootView; }
    NotebookTextView* textView() const { return m_textView; }
    NotebookScrollView* scrollView() const { return m_scrollView; }
    QWidget* effectView() const { return m_effectView; }
    TintView* tintView() const { return m_tintView; }
    WordmarkLabel* wordmark() const { return m_wordmark; }
    HelpButton* helpButton() const { return m_helpButton; }
    HelpButton* aboutButton() const { return m_aboutButton; }
    HelpButton* drawerButton() const { return m_drawerButton; }
    DrawerEdgeView* drawerEdge() const { return m_drawerEdge; }
    QWidget* sidebarView() const { return m_sidebarView; }
    SaveLabel* saveLabel() const { return m_saveLabel; }
    StatusButton* ratesButton() const { return m_ratesButton; }
    StatusButton* totalButton() const { return m_totalButton; }
    QUndoStack* undo() const { return m_undo; }
    TextUndoRecorder& undoRecorder() const { return *m_recorder; }

    // --- Model ------------------------------------------------------------------------------------
    Preferences& prefs() const { return *m_prefs; }
    const std::shared_ptr<NoteStore>& notes() const { return m_notes; }
    VexilCore::RatesService& rates() const { return *m_rates; }
    // Every line's outcome of the last evaluation, ranges in the whole text: made afresh on each call.
    QList<VexilCore::LineOutcome> outcomes() const { return m_evaluator.outcomes(); }
    // The engine's evaluation of the sheet, as the last edit left it.
    const VexilCore::IncrementalEvaluator& evaluator() const { return m_evaluator; }
    // The result a line shows when it is a value (an error's message is not one); none otherwise.
    std::optional<QString> shownValue(int line) const;
    const QString& totalText() const { return m_totalText; }

    // The clock, calendar, locale and clipboard; tests replace them.
    VexilCore::CalendarCtx calendar;
    QLocale locale;
    std::function<double()> now;
    std::shared_ptr<Pasteboard> pasteboard;
    std::function<void()> onAbout;

    // --- Drawer and window ------------------------------------------------------------------------
    void installSidebar(QWidget* view, qreal width);
    qreal drawerWidth() const { return m_sidebarFullWidth; }
    qreal sidebarFullWidth() const { return m_sidebarFullWidth; }
    qreal defaultSidebarWidth() const { return m_defaultSidebarWidth; }
    void setDrawerWidth(qreal width);
    void resetDrawerWidth();
    bool isDrawerOpen() const { return m_isDrawerOpen; }
    void setDrawerOpen(bool open, bool animated);
    void toggleDrawer();
    void setTitlebarHeight(qreal height);
    bool reduceTransparency() const { return m_reduceTransparency; }
    void setReduceTransparency(bool on);
    void updateMinWindowWidth();
    // Opens the hidden game behind the wordmark over the window; answers whether it shows.
    bool playSnake();
    // The game lives in a layer above the notebook: the application delegate sets this to open it over
    // the given window (or bring it forward) and answer whether it shows.
    std::function<bool(QWidget* window)> onPlaySnake;

    // --- Recalculation ----------------------------------------------------------------------------
    void recalc();
    VexilCore::EvalContext context() const;
    VexilCore::ResultFormatter formatter() const;
    int caretLine() const;
    void applyHighlights();
    void refreshResults();
    void updateTotal(const QList<VexilCore::Quantity>& totals);
    void updateRatesLabel();
    void textDidChange();
    void textViewDidChangeSelection();
    // Evaluates and colours a user's edit before the editor lays it out; its results follow in
    // textDidChange.
    void textWillLayout();

    // --- Commands ---------------------------------------------------------------------------------
    void moveLineUp() { moveLines(true); }
    void moveLineDown() { moveLines(false); }
    void insertLineReference();
    void insertReference(int line);
    void copyResult(int line);
    std::optional<QString> allResultsText() const;
    // The total's value when it can be copied: shown, and not of mixed units.
    std::optional<QString> copyableTotal() const;
    void copyAllResults();
    void copyTotal();
    bool copySummaryValue(VexilCore::TextRange range);
    void biggerFont();
    void smallerFont();
    void resetFont();
    void refreshRates();
    void showAbout();
    // From the keyboard or the menu Help takes the focus; from its button it leaves it where it is.
    void showHelp(HelpPopover::Opening opening = HelpPopover::Opening::Keyboard);
    bool isHelpShown() const;
    bool closeHelpIfShown();
    HelpPopover* helpPopover() const { return m_helpPopover; }
    bool isFindBarVisible() const;
    void setFindBarVisible(bool visible);
    void performFind() { setFindBarVisible(true); }
    void perform(Command command);
    MenuState validateMenuItem(Command command) const;
    // Adds "Copy All Results" after the menu's copy item (or at its end) when it has none.
    void addContextMenuItems(QMenu& menu);

    // --- Sheets, save state and preferences -------------------------------------------------------
    // Shows the current sheet's text, evaluated, the caret at its end. Stops early, answering false,
    // as soon as stopRequested says so between its steps.
    bool loadNotes(const std::function<bool()>& stopRequested = {});
    void switchTo(const std::shared_ptr<NoteStore>& store);
    void setText(const QString& text);
    void updateSaveLabel();
    // What else is not on disk (another sheet, the list of sheets), for the save label while the current
    // sheet's own text is safe; the drawer sets it.
    std::function<std::optional<QString>()> unsavedElsewhere;
    // Shows why a command failed in the save label, in the error colour, for noticeDuration.
    void showTrouble(const QString& text);
    static constexpr int noticeDuration = 5000;
    void applyPreferences();
    void windowWillClose();
    // Milliseconds a copy's message stays in the save label.
    static constexpr int feedbackDuration = 1500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildViews();
    // Every line's result item, made with the caret on line caret; reads nothing of the controller,
    // so it can be made apart from it. In parts, a long sheet's are made on a few threads: where the
    // window waits for them, after its evaluation, rather than for the editor (opening a long sheet,
    // an undo that puts one back).
    static NotebookTextView::Items resultItems(const VexilCore::IncrementalEvaluator& evaluator,
                                               const VexilCore::ResultFormatter& fmt, int caret,
                                               bool inParts = false);
    void showItems(NotebookTextView::Items items, int caret, const VexilCore::ResultFormatter& fmt);
    void recalc(const QString& text);
    bool loadSheet(const std::function<bool()>& stopRequested);
    // Evaluates the sheet and colours what changed; showEvaluation shows its results and total.
    void evaluate(const QString& text);
    // The view's span of edits for reader, when text is the view's own (for the undo history, with
    // the characters it took away in removed).
    std::optional<VexilCore::EditSpan> editSpanOf(const QString& text, TextReader reader,
                                                  QString* removed = nullptr);
    void showEvaluation();
    // Colours the lines the last evaluation changed (all of them when the colours are stale).
    void recolourChangedLines();
    // Each line's highlights from the last evaluation (ranges from the line's start), read when the
    // view asks.
    std::function<const QList<VexilCore::Highlight>*(int line)> outcomeHighlights() const;
    // Results of the lines the last evaluation changed, the caret's lines and the lines moved by it;
    // all of them when the formatting changed.
    void patchResults();
    // Makes every result again when the formatting differs from the one they were made with;
    // answers whether it did.
    bool refreshResultsIfFormatChanged(const VexilCore::ResultFormatter& fmt);
    // Shows the results of the changed lines, the other lines given and the caret's line, after an
    // edit that replaced removed lines from first on with inserted ones.
    void showResults(const QList<int>& changed, std::initializer_list<int> more,
                     const VexilCore::ResultFormatter& fmt, int first, int removed, int inserted);
    void moveLines(bool up);
    // Replaces a range of the text as one undoable edit named name, then selects selectionAfter.
    bool performEdit(VexilCore::TextRange range, const QString& replacement,
                     VexilCore::TextRange selectionAfter, const QString& name);
    // Replaces the whole text without an edit: the undo history starts afresh.
    void replaceSheetText(const QString& text);
    // Shows the words and the value copied in the save label for a while.
    void showFeedback(const QString& words, const QString& value = {});
    // Puts the text on the pasteboard and says "Copied" (the words and the value) once it holds it.
    void copyText(const QString& text, const QString& words, const QString& value = {});
    void scrollRangeToVisible(VexilCore::TextRange range);
    void applyUndoEdit(VexilCore::TextRange range, const QString& text, VexilCore::TextRange selectionAfter);
    // Edits that put in or take away at least this many characters of a long sheet are handled whole.
    static constexpr qsizetype kLongEdit = 1 << 20;
    // Puts in a text that is most of a long sheet, as applyUndoEdit does, evaluating it apart while the
    // view takes it in; answers false, changing nothing, for any other edit.
    bool applyLongEdit(VexilCore::TextRange range, const QString& text, VexilCore::TextRange selectionAfter);
    void watchStore();
    void setDrawerConstant(qreal width);

    std::shared_ptr<Preferences> m_prefs;
    std::shared_ptr<NoteStore> m_notes;
    std::shared_ptr<VexilCore::RatesService> m_rates;

    QPointer<RootView> m_rootView;
    NotebookTextView* m_textView = nullptr;
    NotebookScrollView* m_scrollView = nullptr;
    ResultsAccessibility* m_resultsAccessibility = nullptr;
    QWidget* m_effectView = nullptr;
    TintView* m_tintView = nullptr;
    WordmarkLabel* m_wordmark = nullptr;
    HelpButton* m_helpButton = nullptr;
    HelpButton* m_aboutButton = nullptr;
    HelpButton* m_drawerButton = nullptr;
    QPointer<QWidget> m_sidebarView;
    qreal m_sidebarFullWidth = 0;
    qreal m_defaultSidebarWidth = 0;
    DrawerEdgeView* m_drawerEdge = nullptr;
    bool m_isDrawerOpen = true;
    QPointer<QVariantAnimation> m_drawerAnimation;
    SaveLabel* m_saveLabel = nullptr;
    // The trouble the save label announced last: said once, until the sheet is saved again.
    QString m_announcedTrouble;
    StatusButton* m_ratesButton = nullptr;
    StatusButton* m_totalButton = nullptr;
    QString m_totalText;
    QUndoStack* m_undo = nullptr;
    std::unique_ptr<TextUndoRecorder> m_recorder;
    QString m_pendingActionName;
    std::optional<EditSelections> m_pendingSelections; // of the command making the edit under way
    QString m_trouble;                                 // shown by the save label while set
    // Set while the sheet shown is too tall for the text layout: only its first lines are shown,
    // read-only, and the save label says so.
    QString m_tooTall;
    quint64 m_troubleShown = 0;
    quint64 m_recordedEdits = 0; // the editor's edit count when the undo recorder last saw the text
    bool m_reduceTransparency = false;
    QPointer<HelpPopover> m_helpPopover;

    // Keeps each line's outcome between keystrokes so an edit re-evaluates only what it can change.
    VexilCore::IncrementalEvaluator m_evaluator;
    // The evaluation of a long text an edit removed most of, kept whole: an undo that puts the text
    // back evaluates only what differs from it, and the removal takes no outcome apart.
    std::unique_ptr<VexilCore::IncrementalEvaluator> m_setAside;
    int m_lastCaretLine = -1;
    // The formatting the shown results were made with; a change makes every result again.
    std::optional<VexilCore::ResultFormatter> m_resultsFormat;
    bool m_coloursStale = true;
    // An edit evaluated and coloured before its layout whose results are not shown yet, and the
    // view's edit count it was evaluated at.
    bool m_resultsPending = false;
    bool m_resultsStale = false; // two evaluations before one showing: every result is made again
    bool m_resultsShown = false; // the pending edit's results are shown already
    quint64 m_evaluatedEdit = 0;
};

} // namespace VexilUI
