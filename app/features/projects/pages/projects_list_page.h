// The managers' list of the association's active projects, newest first, with name and
// description; the creator of a project gets its edit button, and a change made there reloads
// the list.
//
// Object names: "ProjectsListPage" with "projectsListRefresh", "projectsListLoading",
// "projectsListError", "projectsListEmpty", "projectsListRow" (with "projectsListEdit").
#pragma once

#include <QJsonArray>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace kelmar::documents {

class ProjectsListPage final : public QWidget {
    Q_OBJECT
public:
    explicit ProjectsListPage(QWidget *parent = nullptr);

    const QJsonArray &projects() const { return m_projects; }
    bool isLoading() const { return m_isLoading; }

    QCoro::Task<> _loadCurrentUser();
    QCoro::Task<> _loadAssociationId();
    QCoro::Task<> _loadProjects();
    QCoro::Task<> _refreshProjects();

private:
    QCoro::Task<> edit(QString id, QJsonObject row);
    void sync();

    QJsonArray m_projects;
    bool m_isLoading = true;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    std::optional<QString> m_error;
    QVBoxLayout *m_body = nullptr;
};

} // namespace kelmar::documents
