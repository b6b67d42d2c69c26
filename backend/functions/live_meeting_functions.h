// The room functions of live meetings, each with {liveMeetingId} and the caller's session:
//   create-live-room                   the host or a co-host opens the meeting's room (not after
//                                      it ended or was cancelled); answers the room and address.
//   generate-live-meeting-token        a room token for the caller alone, only while their own
//                                      participant row is joined in a live or waiting meeting
//                                      that is not locked against them; publishing only with
//                                      the media right the decision gives.
//   moderate-live-meeting-participant  the host or a co-host mutes ({action: "mute", muted}) or
//                                      shuts out ({action: "remove"}) a participant's identity.
//   end-live-room                      the host closes the room.
// Failures answer {error, details} with a non-2xx status; a room that is not open 404
// "Room not found".
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

void registerLiveMeetingFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend
