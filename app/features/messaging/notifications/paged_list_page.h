// The frame of the two paged list pages: an app bar with a back arrow and the title, and a body
// that shows the loading panel while the first load runs on an empty list, the page's empty view
// (without pull-to-refresh) when the list is empty, and otherwise the list under
// pull-to-refresh with a spinner row at its end while the next page loads. After its first frame
// the page opens its state; scrolling to within `kLoadMoreDistance` of the end asks for the next
// page.
#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::messaging {

class PagedListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoadMoreDistance = 200;

    PullToRefresh *pullToRefresh() const { return m_refresh; }

protected:
    // The object names of the parts: `prefix` + "Loading", "Empty", "List", "LoadingMore".
    PagedListPage(const QString &objectName, const QString &title, const QString &prefix,
                  QWidget *emptyView, QWidget *parent);

    QHBoxLayout *appBarLayout() const { return m_appBar; }
    // The rows go at indexes 0 .. n-1, before the spinner row.
    QVBoxLayout *listLayout() const { return m_listLayout; }
    void showBody(bool empty, bool initialLoading, bool loadingMore);

    virtual QCoro::Task<> refreshManually() = 0;
    // After the first frame: a quiet refresh of a loaded state, else its first load.
    virtual void openState() = 0;
    virtual void nearEnd() = 0;

    void showEvent(QShowEvent *event) override;

private:
    QHBoxLayout *m_appBar;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_empty;
    PullToRefresh *m_refresh;
    QVBoxLayout *m_listLayout;
    QWidget *m_loadingMore;
    bool m_opened = false;
};

} // namespace kelmar::messaging
