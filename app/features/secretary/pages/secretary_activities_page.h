// The secretary's whole log of meeting and election activity, newest first, twenty entries at a
// time as the list scrolls. A row swiped to the left, or every loaded row through the menu's
// "Clear all activities", is hidden for this run of the program only; nothing is written. The
// rows, hidden ids and paging state are kept per association for the whole run, so the page
// reopens at once and refreshes its first page in the background.
//
// Object names used by tests: "activitiesLoading", "activitiesEmpty", "activitiesScroll",
// "activityRow" (property "activityId"), "activitiesLoadingMore", "activitiesMenu".
#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace secretary {

class SecretaryActivitiesPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    // How close to the end of the list a scroll loads the next page.
    static constexpr int loadMoreWithin = 240;

    explicit SecretaryActivitiesPage(core::BackendClient *client = nullptr,
                                     QWidget *parent = nullptr);

    const QList<QJsonObject> &rows() const { return m_rows; }
    QList<QJsonObject> visibleRows() const;
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }

    // A completed swipe: the row leaves the list but stays among the loaded rows.
    void hideRow(const QString &id);
    // The menu's "Clear all activities".
    void clearAll();

    QCoro::Task<> _loadInitial(bool silent = false);
    QCoro::Task<> _loadMore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<QList<QJsonObject>> _fetchSecretaryActivities(int offset);
    void _onScroll();
    void _saveCache();
    void sync();
    core::BackendClient &backend() const;

    core::BackendClient *m_client;
    QList<QJsonObject> m_rows;
    QSet<QString> m_hidden;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_list = nullptr;
    int m_swipeStartX = -1;
};

} // namespace secretary
} // namespace kelmar
