// The two confirmations of a role change: the hub's "Assign leadership role" dialog (the role and
// the assignment flow are picked in it) and the member review's "Confirm role assignment" (the
// role comes from the review's target). Both share one confirm step: assignRole, the green
// " is now " line, a 450 ms pause, then the dialog closes with a positive result; a failure
// stays in the dialog as a red line.
//
// Object names: the hub's "leadershipAssignDialog" with "assignNewRole", "assignFlow",
// "assignInfoLine", "assignSelfLine", "assignReplacementLine", "assignError", "assignSuccess",
// "assignConfirm", "assignCancel"; the review's "leadershipConfirmDialog" with "confirmPrompt",
// "confirmError", "confirmSuccess", "confirmConfirm", "confirmCancel", "confirmClose".
#pragma once

#include "features/role_assignment/models/leadership_records.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kelmar::role_assignment {

// How long the success line stays before the dialog closes.
constexpr std::chrono::milliseconds leadershipCloseDelay{450};
// The hub's dialog takes the whole window below this width, the review's below 760.
constexpr int assignDialogFullScreenWidth = 1180;
constexpr int confirmDialogFullScreenWidth = 760;

// True when a role was assigned (the caller reloads).
QCoro::Task<bool> openAssignRoleDialog(QWidget *context, LeadershipDashboardData dashboard,
                                       LeadershipMemberRecord member, QString viewerId);
QCoro::Task<bool> openConfirmRoleDialog(QWidget *context, LeadershipMemberRecord member,
                                        LeadershipRole role, QString viewerId);

// The exception's text without its first "Exception: ".
QString leadershipFailureText(const std::exception_ptr &error);

} // namespace kelmar::role_assignment
