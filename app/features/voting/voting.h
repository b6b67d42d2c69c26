// The voting feature's public face for other features: the records and vocabularies, the draft,
// the service and its providers, the vote builder, the hub, the vote details page
// and the card of a meeting's linked votes.
#pragma once

#include "features/voting/models/vote_draft.h"
#include "features/voting/models/vote_tab.h"
#include "features/voting/models/vote_vocabulary.h"
#include "features/voting/models/voting_hub_model.h"
#include "features/voting/models/voting_models.h"
#include "features/voting/pages/create_vote_page.h"
#include "features/voting/pages/vote_details_page.h"
#include "features/voting/pages/voting_hub_page.h"
#include "features/voting/providers/voting_provider.h"
#include "features/voting/services/voting_service.h"
#include "features/voting/widgets/meeting_linked_votes_card.h"
