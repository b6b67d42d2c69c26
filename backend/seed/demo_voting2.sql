-- More votes of Harbourview for the voting roads: "Clubhouse Opening Hours", active and named,
-- results shown at once and editing allowed, with ballots of the administrator and the
-- treasurer but none of the member, who can cast one and change it. (The draft to publish,
-- the anonymous motion to close, the tied election to rerun and the live vote to edit are in
-- demo_voting.sql.) Idempotent: fixed ids, created only when missing.

insert into public.votes (id, association_id, created_by, title, description, type, status,
                          option_mode, vote_method, audience, result_visibility, category,
                          start_at, end_at, timezone, is_anonymous, allow_vote_editing,
                          quorum_required, minimum_turnout_percent, requires_active_membership,
                          published_at)
values ('d0000000-0000-4000-8000-000000000711', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000103', 'Clubhouse Opening Hours',
        'Choose the opening hours of the clubhouse from next month.', 'quickPoll', 'active',
        'singleChoice', 'standard', 'allMembers', 'visibleImmediately', 'Facilities',
        now() - interval '1 day', now() + interval '8 days', 'America/Los_Angeles', false, true,
        true, 50, true, now() - interval '1 day')
on conflict do nothing;

insert into public.vote_eligibility_rules (id, association_id, vote_id, audience,
                                           requires_active_membership, selected_member_id,
                                           sort_order)
values ('d0000000-0000-4000-8000-000000007211', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000711', 'allMembers', true, null, 0)
on conflict do nothing;

insert into public.vote_options (id, association_id, vote_id, label, description, order_index)
values
  ('d0000000-0000-4000-8000-000000007301', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000711', 'Weekdays until 21:00', 'Closed at weekends.', 0),
  ('d0000000-0000-4000-8000-000000007302', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000711', 'Every day until 22:00', '', 1),
  ('d0000000-0000-4000-8000-000000007303', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000711', 'Weekends only', '', 2)
on conflict do nothing;

insert into public.vote_ballots (association_id, vote_id, voter_user_id, selected_option_ids,
                                 responded_at)
values
  ('d0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000711',
   'd0000000-0000-4000-8000-000000000101', '{d0000000-0000-4000-8000-000000007302}',
   now() - interval '20 hours'),
  ('d0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000711',
   'd0000000-0000-4000-8000-000000000102', '{d0000000-0000-4000-8000-000000007301}',
   now() - interval '6 hours')
on conflict do nothing;

select kelmar.write_vote_results(v.id)
from public.votes v
where v.id = 'd0000000-0000-4000-8000-000000000711'
  and not exists (select 1 from public.vote_results r where r.vote_id = v.id);

insert into public.vote_audit_logs (association_id, vote_id, actor_user_id, actor_name, action,
                                    description, severity, created_at)
select x.association_id, x.id, a.actor::uuid, a.name, a.action, a.description, 'success',
       now() - a.ago::interval
from (values
  ('d0000000-0000-4000-8000-000000000103', 'Sara Lindqvist', 'created',
   'Sara Lindqvist created Clubhouse Opening Hours.', '1 day'),
  ('d0000000-0000-4000-8000-000000000101', 'Ada Okafor', 'voted', 'Ada Okafor submitted a vote.',
   '20 hours'),
  ('d0000000-0000-4000-8000-000000000102', 'Tomás Reyes', 'voted',
   'Tomás Reyes submitted a vote.', '6 hours')
) as a(actor, name, action, description, ago)
join public.votes x on x.id = 'd0000000-0000-4000-8000-000000000711'
where not exists (select 1 from public.vote_audit_logs l
                  where l.vote_id = x.id and l.action = a.action
                    and l.actor_user_id is not distinct from a.actor::uuid);
