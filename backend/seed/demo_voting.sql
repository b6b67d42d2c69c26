-- Votes of the demo associations, timed against the moment the seed first runs: one in every
-- status; "Street Lighting Upgrade", active and named, with ballots and results shown at once
-- and editing allowed; "Noise Ordinance Motion", active and anonymous, results after close; a
-- hand-picked poll for the treasurer and the member; a closed chair election tied 2 to 2 with
-- its results; a vote linked to the Annual General Meeting; the audit trail; and one vote of
-- Northfield. Idempotent: fixed ids, created only when missing.

insert into public.votes (id, association_id, created_by, title, description, type, status,
                          option_mode, vote_method, audience, result_visibility, category,
                          start_at, end_at, timezone, linked_meeting_id, linked_meeting_title,
                          is_anonymous, allow_vote_editing, quorum_required,
                          minimum_turnout_percent, requires_active_membership, published_at,
                          closed_at)
select v.id::uuid, v.association::uuid, v.creator::uuid, v.title, v.description, v.type, v.status,
       v.mode, v.method, v.audience, v.visibility, 'Governance', now() + v.starts::interval,
       now() + v.ends::interval, 'America/Los_Angeles', v.meeting::uuid,
       case when v.meeting is not null then 'Annual General Meeting' end, v.anonymous, v.editing,
       v.quorum, 50, true,
       case when v.status in ('scheduled', 'active', 'closed', 'archived') then now() - interval '3 days' end,
       case when v.status in ('closed', 'archived', 'cancelled') then now() - interval '2 days' end
from (values
  ('d0000000-0000-4000-8000-000000000701', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Community Garden Proposal',
   'Turn the empty lot on Bay Street into a shared garden.', 'formalVote', 'draft',
   'yesNoAbstain', 'standard', 'allMembers', 'visibleAfterClose', '10 days', '17 days', null,
   false, false, false),
  ('d0000000-0000-4000-8000-000000000702', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000101', 'Playground Renovation Budget',
   'Approve 12,000 USD for new playground equipment.', 'budgetApproval', 'scheduled',
   'yesNoAbstain', 'standard', 'allMembers', 'visibleAfterClose', '5 days', '12 days', null,
   false, false, true),
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Street Lighting Upgrade',
   'Replace the old street lamps with LED fittings.', 'formalVote', 'active', 'yesNoAbstain',
   'standard', 'allMembers', 'visibleImmediately', '-1 day', '6 days', null, false, true, false),
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Noise Ordinance Motion',
   'Ask the city for quiet hours after 22:00 on weekdays.', 'motionVote', 'active',
   'singleChoice', 'standard', 'allMembers', 'visibleAfterClose', '-2 days', '5 days', null, true,
   false, false),
  ('d0000000-0000-4000-8000-000000000705', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Events Committee Poll',
   'Which month suits the summer party best?', 'quickPoll', 'active', 'singleChoice', 'standard',
   'selectedMembers', 'visibleImmediately', '-1 day', '4 days', null, false, false, false),
  ('d0000000-0000-4000-8000-000000000706', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000101', 'Committee Chair Election',
   'Elect the chair of the events committee.', 'leadershipElection', 'closed', 'custom',
   'singleWinner', 'allMembers', 'visibleAfterClose', '-9 days', '-2 days', null, false, false,
   false),
  ('d0000000-0000-4000-8000-000000000707', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Approve the Annual Accounts',
   'Adopt the accounts presented at the Annual General Meeting.', 'formalVote', 'scheduled',
   'yesNoAbstain', 'standard', 'allMembers', 'visibleAfterClose', '12 days', '12 days 3 hours',
   'd0000000-0000-4000-8000-000000000602', false, false, true),
  ('d0000000-0000-4000-8000-000000000708', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Parking Permit Survey',
   'Should the association ask for resident parking permits?', 'opinionSurvey', 'cancelled',
   'singleChoice', 'standard', 'allMembers', 'visibleAfterClose', '-6 days', '-1 day', null,
   false, false, false),
  ('d0000000-0000-4000-8000-000000000709', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000101', '2025 Dues Review',
   'Keep the monthly dues unchanged for 2025.', 'referendum', 'archived', 'yesNoAbstain',
   'standard', 'allMembers', 'visibleAfterClose', '-60 days', '-53 days', null, false, false,
   false),
  ('d0000000-0000-4000-8000-000000000710', 'd0000000-0000-4000-8000-000000000002',
   'd0000000-0000-4000-8000-000000000201', 'Reunion Venue Poll',
   'Where should the 25-year reunion take place?', 'quickPoll', 'active', 'singleChoice',
   'standard', 'allMembers', 'visibleImmediately', '-1 day', '9 days', null, false, false, false)
) as v(id, association, creator, title, description, type, status, mode, method, audience,
       visibility, starts, ends, meeting, anonymous, editing, quorum)
on conflict do nothing;

insert into public.vote_eligibility_rules (id, association_id, vote_id, audience,
                                           requires_active_membership, selected_member_id,
                                           sort_order)
select ('d0000000-0000-4000-8000-0000000072' || right(v.id::text, 2))::uuid, v.association_id,
       v.id, v.audience, true, null, 0
from public.votes v
where v.id::text between 'd0000000-0000-4000-8000-000000000701'
                     and 'd0000000-0000-4000-8000-000000000710'
on conflict do nothing;
insert into public.vote_eligibility_rules (id, association_id, vote_id, audience,
                                           requires_active_membership, selected_member_id,
                                           sort_order)
values
  ('d0000000-0000-4000-8000-000000007291', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000705', 'selectedMembers', true,
   'd0000000-0000-4000-8000-000000000102', 1),
  ('d0000000-0000-4000-8000-000000007292', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000705', 'selectedMembers', true,
   'd0000000-0000-4000-8000-000000000104', 2)
on conflict do nothing;

insert into public.vote_options (id, association_id, vote_id, label, description, order_index)
select o.id::uuid, x.association_id, o.vote::uuid, o.label, '', o.position
from (values
  ('d0000000-0000-4000-8000-000000007101', 'd0000000-0000-4000-8000-000000000701', 'Yes', 0),
  ('d0000000-0000-4000-8000-000000007102', 'd0000000-0000-4000-8000-000000000701', 'No', 1),
  ('d0000000-0000-4000-8000-000000007103', 'd0000000-0000-4000-8000-000000000701', 'Abstain', 2),
  ('d0000000-0000-4000-8000-000000007111', 'd0000000-0000-4000-8000-000000000702', 'Yes', 0),
  ('d0000000-0000-4000-8000-000000007112', 'd0000000-0000-4000-8000-000000000702', 'No', 1),
  ('d0000000-0000-4000-8000-000000007113', 'd0000000-0000-4000-8000-000000000702', 'Abstain', 2),
  ('d0000000-0000-4000-8000-000000007121', 'd0000000-0000-4000-8000-000000000703', 'Yes', 0),
  ('d0000000-0000-4000-8000-000000007122', 'd0000000-0000-4000-8000-000000000703', 'No', 1),
  ('d0000000-0000-4000-8000-000000007123', 'd0000000-0000-4000-8000-000000000703', 'Abstain', 2),
  ('d0000000-0000-4000-8000-000000007131', 'd0000000-0000-4000-8000-000000000704', 'Support', 0),
  ('d0000000-0000-4000-8000-000000007132', 'd0000000-0000-4000-8000-000000000704', 'Oppose', 1),
  ('d0000000-0000-4000-8000-000000007141', 'd0000000-0000-4000-8000-000000000705', 'June', 0),
  ('d0000000-0000-4000-8000-000000007142', 'd0000000-0000-4000-8000-000000000705', 'July', 1),
  ('d0000000-0000-4000-8000-000000007143', 'd0000000-0000-4000-8000-000000000705', 'August', 2),
  ('d0000000-0000-4000-8000-000000007161', 'd0000000-0000-4000-8000-000000000707', 'Yes', 0),
  ('d0000000-0000-4000-8000-000000007162', 'd0000000-0000-4000-8000-000000000707', 'No', 1),
  ('d0000000-0000-4000-8000-000000007163', 'd0000000-0000-4000-8000-000000000707', 'Abstain', 2),
  ('d0000000-0000-4000-8000-000000007171', 'd0000000-0000-4000-8000-000000000708', 'Yes', 0),
  ('d0000000-0000-4000-8000-000000007172', 'd0000000-0000-4000-8000-000000000708', 'No', 1),
  ('d0000000-0000-4000-8000-000000007181', 'd0000000-0000-4000-8000-000000000709', 'Yes', 0),
  ('d0000000-0000-4000-8000-000000007182', 'd0000000-0000-4000-8000-000000000709', 'No', 1),
  ('d0000000-0000-4000-8000-000000007191', 'd0000000-0000-4000-8000-000000000710', 'Harbour Hotel', 0),
  ('d0000000-0000-4000-8000-000000007192', 'd0000000-0000-4000-8000-000000000710', 'College Hall', 1)
) as o(id, vote, label, position)
join public.votes x on x.id = o.vote::uuid
on conflict do nothing;

insert into public.vote_candidates (id, association_id, vote_id, name, position_title, short_bio,
                                    statement, order_index, is_approved)
values
  ('d0000000-0000-4000-8000-000000007151', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000706', 'Grace Lee', 'Events Committee Chair',
   'Has run the summer party for three years.', 'More events for families.', 0, true),
  ('d0000000-0000-4000-8000-000000007152', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000706', 'Omar Haddad', 'Events Committee Chair',
   'Organised the winter market.', 'Events in every season.', 1, true)
on conflict do nothing;

insert into public.vote_ballots (association_id, vote_id, voter_user_id, selected_option_ids,
                                 selected_candidate_ids, responded_at)
select 'd0000000-0000-4000-8000-000000000001', b.vote::uuid, b.voter::uuid,
       coalesce(b.options, '{}')::uuid[], coalesce(b.candidates, '{}')::uuid[],
       now() - b.ago::interval
from (values
  -- Street Lighting Upgrade (named): 3 yes, 1 no
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000101',
   '{d0000000-0000-4000-8000-000000007121}', null, '20 hours'),
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000102',
   '{d0000000-0000-4000-8000-000000007122}', null, '18 hours'),
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000103',
   '{d0000000-0000-4000-8000-000000007121}', null, '5 hours'),
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000104',
   '{d0000000-0000-4000-8000-000000007121}', null, '2 hours'),
  -- Noise Ordinance Motion (anonymous)
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000102',
   '{d0000000-0000-4000-8000-000000007131}', null, '30 hours'),
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000103',
   '{d0000000-0000-4000-8000-000000007132}', null, '26 hours'),
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000104',
   '{d0000000-0000-4000-8000-000000007131}', null, '3 hours'),
  -- Committee Chair Election: tied 2 to 2
  ('d0000000-0000-4000-8000-000000000706', 'd0000000-0000-4000-8000-000000000101', null,
   '{d0000000-0000-4000-8000-000000007151}', '8 days'),
  ('d0000000-0000-4000-8000-000000000706', 'd0000000-0000-4000-8000-000000000102', null,
   '{d0000000-0000-4000-8000-000000007152}', '7 days'),
  ('d0000000-0000-4000-8000-000000000706', 'd0000000-0000-4000-8000-000000000103', null,
   '{d0000000-0000-4000-8000-000000007151}', '6 days'),
  ('d0000000-0000-4000-8000-000000000706', 'd0000000-0000-4000-8000-000000000104', null,
   '{d0000000-0000-4000-8000-000000007152}', '5 days')
) as b(vote, voter, options, candidates, ago)
on conflict do nothing;

-- Counted results: the named vote shows them as ballots come in; the election has closed.
select kelmar.write_vote_results(v.id)
from public.votes v
where v.id in ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000706')
  and not exists (select 1 from public.vote_results r where r.vote_id = v.id);

-- The trail. Ballot entries on the anonymous motion are stored without voter or time of day.
insert into public.vote_audit_logs (association_id, vote_id, actor_user_id, actor_name, action,
                                    description, severity, created_at)
select x.association_id, x.id, a.actor::uuid, a.name, a.action, a.description, a.severity,
       now() - a.ago::interval
from (values
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000103',
   'Sara Lindqvist', 'created', 'Sara Lindqvist created Street Lighting Upgrade.', 'success',
   '2 days'),
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000104', 'Mei Chen',
   'voted', 'Mei Chen submitted a vote.', 'success', '2 hours'),
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000103',
   'Sara Lindqvist', 'created', 'Sara Lindqvist created Noise Ordinance Motion.', 'success',
   '3 days'),
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000104', 'Mei Chen',
   'voted', 'Mei Chen submitted a vote.', 'success', '3 hours'),
  ('d0000000-0000-4000-8000-000000000706', null, 'System', 'auto_closed',
   'Committee Chair Election has closed automatically.', 'info', '2 days'),
  ('d0000000-0000-4000-8000-000000000708', 'd0000000-0000-4000-8000-000000000103',
   'Sara Lindqvist', 'cancelled', 'Sara Lindqvist marked Parking Permit Survey as cancelled.',
   'warning', '2 days')
) as a(vote, actor, name, action, description, severity, ago)
join public.votes x on x.id = a.vote::uuid
where not exists (select 1 from public.vote_audit_logs l
                  where l.vote_id = x.id and l.action = a.action);
