// The server side of the platform console's staff accounts:
//   super-admin-management  {action, ...}: for live platform staff only.
//     invite        {firstName, lastName, email, accessLevel, phone, jobTitle, department}:
//                   a login without a password, its staff row (a password still to choose) and
//                   the mail with the one-time set-up link
//                   <site>/?super_admin_invite=1&token_hash=<hash>&type=invite.
//     resend_setup  {superAdminId}: a new link ("recovery" once the account has a password).
//     update_role   {superAdminId, accessLevel}   platform owners only
//     delete        {superAdminId, reason}        platform owners only; the login goes, the
//                                                 history stays
//   Only an owner invites or promotes at the "owner" level; nobody changes or deletes an owner
//   or themselves. Each success writes one row of super_admin_platform_actions; a refusal
//   writes nothing. Passwords are never taken, set or shown.
//   super-admin-association-management  {action: "delete_free_association", associationId,
//     confirmationName, reason}: live platform staff only; the association must be on the Free
//     plan, the name typed exactly and the reason not blank. Its rows, users, logins and files go;
//     the deletion record and a super_admin_platform_actions row stay.
// Every answer is {ok: true, ...} or {ok: false, error: <message for the user>} with a 4xx/5xx.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

void registerConsoleFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
