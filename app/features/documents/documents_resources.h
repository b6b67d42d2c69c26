// The documents panel of the dashboards' home content: the leading card (the projects card, which
// its feature registers), then the meeting minutes, handbook and other documents cards, one above
// the other on a phone-sized window or between 768 and 1199 wide, else in a grid of two columns
// (three from 1400 wide) whose cells are 1.2 times as wide as high.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QGridLayout;

namespace kelmar::documents {

class DocumentsResources final : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 16;
    static constexpr double cellRatio = 1.2; // a grid cell's width over its height

    // A grid cell's height for the panel's width.
    static int cellHeightFor(int panelWidth, int columns);

    // Makes the card that stands before the document cards; none when empty.
    static std::function<QWidget *()> &leadingCardFactory();

    explicit DocumentsResources(bool isMobile, QWidget *parent = nullptr);
    bool isMobile() const { return m_isMobile; }
    // Columns of the current layout.
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    bool m_isMobile;
    int m_columns = 0;
    QGridLayout *m_grid = nullptr;
    QPointer<QWidget> m_window;
    QList<QWidget *> m_cards;
};

} // namespace kelmar::documents
