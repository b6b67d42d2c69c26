// A multi-line text field that is as tall as the lines its text wraps to, from `minLines` up to
// `maxLines`; past that it scrolls.
#pragma once

#include <QPlainTextEdit>

namespace kelmar::core {

class GrowingTextEdit : public QPlainTextEdit {
public:
    explicit GrowingTextEdit(int minLines = 1, int maxLines = 3, QWidget *parent = nullptr);

    // The lines the field shows at its present text and width.
    int shownLines() const { return m_lines; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    int m_minLines;
    int m_maxLines;
    int m_lines = 0;
};

} // namespace kelmar::core
