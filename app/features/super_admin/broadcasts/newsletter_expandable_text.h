// A broadcast's text on its card: cut after a number of lines with an ellipsis and a "...more"
// button, shown in full with "Show less" once expanded. Text within the limit has no button.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kelmar::super_admin {

class NewsletterExpandableText : public QWidget {
    Q_OBJECT
public:
    NewsletterExpandableText(QString text, int maxLines, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    // How many lines the whole text takes at `width`.
    int lineCount(int width) const;
    // How many lines `text` takes in `font` at `width`, line breaks included.
    static int linesOf(const QString &text, const QFont &font, int width);
    QString shownText() const;
    QPushButton *toggle() const { return m_toggle; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(int width);
    QString collapsedText(int width) const;

    QString m_text;
    int m_maxLines;
    bool m_expanded = false;
    mutable int m_countedWidth = -1;
    mutable int m_countedLines = 0;
    QLabel *m_label = nullptr;
    QPushButton *m_toggle = nullptr;
};

} // namespace kelmar::super_admin
