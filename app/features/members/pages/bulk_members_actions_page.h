// Bulk member actions: for now the frame and the list of the association's active members, so
// that the billing pages and the recovery center have the page to send an administrator to when
// a plan is too small. The actions themselves come with the membership pages.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kelmar {

class MeetingsShell;

class BulkMembersActionsPage : public QWidget {
    Q_OBJECT
public:
    explicit BulkMembersActionsPage(QWidget *parent = nullptr);

private:
    QCoro::Task<> load();

    MeetingsShell *m_shell = nullptr;
};

} // namespace kelmar
