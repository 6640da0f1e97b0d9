#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTextEdit;
class QToolButton;

namespace VexilUI {

class NoticeLabel;

// The editor's find bar: a field that marks every match of its text, steps through them with Return and
// Shift+Return, and closes with Escape.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QTextEdit* editor, QWidget* parent = nullptr);

    // Shows the bar with its text selected and the field focused.
    void open();
    // Hides the bar, drops the marks and gives the editor the focus back.
    void close();
    // Selects the next (or previous) match after (before) the editor's selection, wrapping around;
    // false when there is none.
    bool findNext(bool backward = false);
    int matchCount() const { return int(m_starts.size()); }
    QLineEdit* field() const { return m_field; }
    QString statusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Finds every match of the field's text in the whole sheet.
    void rescan();
    // Finds the matches again in the lines an edit touched and moves the rest by its length.
    void followEdit(int position, int removed, int added);
    // Marks the matches in sight; ones out of sight cost nothing until scrolled to.
    void markVisible();
    void showCount();
    void searchChanged();

    QPointer<QTextEdit> m_editor;
    QLineEdit* m_field = nullptr;
    NoticeLabel* m_status = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_done = nullptr;
    // Where each match starts, in order; matches never overlap and never span lines.
    std::vector<int> m_starts;
    QString m_query;  // the text m_starts are the matches of
    int m_length = 0; // the document's length they were found in
};

} // namespace VexilUI
