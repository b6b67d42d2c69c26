-- The leadership workspace of Harbourview: twelve more members with varied last-seen stamps,
-- four completed meetings they were invited to with their answers and attendance, two votes
-- (one anonymous, now closed) with their ballots, a month of activity, and the role history of
-- the treasurer's manual appointment and the secretary's vote-based change. The meetings and
-- votes are this file's own, so that the counts other demo files promise stay as they are.
-- Idempotent: fixed ids, created only when missing.

do $$
declare
  pw text := current_setting('kelmar.demo_password');
  names text[] := array['Amara Eze', 'Jonas Berg', 'Priya Nair', 'Lucas Moreau', 'Zanele Dube',
                        'Hiro Tanaka', 'Grace Mensah', 'Omar Haddad', 'Elena Petrova',
                        'Diego Alvarez', 'Fatima Bello', 'Noah Williams'];
  v_id uuid;
  v_email text;
begin
  for n in 1..12 loop
    v_id := ('d0000000-0000-4000-8000-0000000f01' || lpad(n::text, 2, '0'))::uuid;
    v_email := 'leader' || lpad(n::text, 2, '0') || '@harbourview.example';
    continue when exists (select 1 from auth.users a where a.id = v_id or lower(a.email) = v_email);
    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (v_id, v_email, extensions.crypt(pw, extensions.gen_salt('bf', 10)), now(),
            jsonb_build_object('first_name', split_part(names[n], ' ', 1),
                               'last_name', split_part(names[n], ' ', 2)));
    insert into public.users (id, association_id, first_name, last_name, email, role_slug,
                              is_active, status, is_email_verified, survey_completed, created_at,
                              last_seen)
    values (v_id, 'd0000000-0000-4000-8000-000000000001', split_part(names[n], ' ', 1),
            split_part(names[n], ' ', 2), v_email, 'member', n <> 12,
            case when n = 12 then 'inactive' else 'active' end, n % 5 <> 0, true,
            now() - (n * 20 || ' days')::interval,
            -- from an hour ago to six weeks ago; one member has never been seen
            case when n = 11 then null else now() - ((n * n) % 45 || ' days 1 hour')::interval end)
    on conflict (id) do update
      set association_id = excluded.association_id, role_slug = excluded.role_slug,
          first_name = excluded.first_name, last_name = excluded.last_name,
          is_active = excluded.is_active, status = excluded.status,
          is_email_verified = excluded.is_email_verified, survey_completed = true,
          created_at = excluded.created_at, last_seen = excluded.last_seen;
  end loop;
end
$$;

-- Four completed meetings of the last two months.
insert into public.meetings (id, association_id, title, description, category, status, venue_type,
                             visibility, priority, start_at, end_at, timezone, host_name,
                             rsvp_required, created_by)
select ('d0000000-0000-4000-8000-0000000f02' || lpad(m::text, 2, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001',
       (array['Volunteer coordination', 'Harbour safety review', 'Events planning',
              'Budget workshop'])[m],
       'A members'' working session.', 'generalMeeting', 'completed', 'physical', 'allMembers',
       'normal', now() - (m * 14 || ' days')::interval,
       now() - (m * 14 || ' days')::interval + interval '2 hours', 'America/Los_Angeles',
       'Ada Okafor', true, 'd0000000-0000-4000-8000-000000000101'
from generate_series(1, 4) m
on conflict do nothing;

-- Every new member and the four officers were invited; answers and attendance vary by member.
insert into public.meeting_participants (id, association_id, meeting_id, user_id, display_name,
                                         email)
select ('d0000000-0000-4000-8000-0000000f1' || m || lpad(u.n::text, 2, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001',
       ('d0000000-0000-4000-8000-0000000f02' || lpad(m::text, 2, '0'))::uuid, u.id,
       concat_ws(' ', u.first_name, u.last_name), u.email
from generate_series(1, 4) m
cross join (select row_number() over (order by x.id) as n, x.id, x.first_name, x.last_name,
                   x.email
            from public.users x
            where x.id in (select ('d0000000-0000-4000-8000-0000000f01' || lpad(g::text, 2, '0'))::uuid
                           from generate_series(1, 12) g)
               or x.id in ('d0000000-0000-4000-8000-000000000101',
                           'd0000000-0000-4000-8000-000000000102',
                           'd0000000-0000-4000-8000-000000000103',
                           'd0000000-0000-4000-8000-000000000104')) u
on conflict do nothing;

insert into public.meeting_rsvp (association_id, meeting_id, participant_id, status, responded_at)
select p.association_id, p.meeting_id, p.id,
       (array['going', 'going', 'maybe', 'notAttending', 'pending'])[1 + (k.n + k.m) % 5],
       now() - interval '30 days'
from public.meeting_participants p
cross join lateral (select right(p.id::text, 2)::int as n,
                           substr(right(p.id::text, 3), 1, 1)::int as m) k
where p.id::text like 'd0000000-0000-4000-8000-0000000f1%'
on conflict do nothing;

insert into public.meeting_attendance (association_id, meeting_id, participant_id, member_id,
                                       status, marked_by)
select p.association_id, p.meeting_id, p.id, p.user_id,
       (array['present', 'present', 'late', 'absent', 'present', 'absent'])[1 + (k.n * 3 + k.m) % 6],
       'd0000000-0000-4000-8000-000000000101'
from public.meeting_participants p
cross join lateral (select right(p.id::text, 2)::int as n,
                           substr(right(p.id::text, 3), 1, 1)::int as m) k
where p.id::text like 'd0000000-0000-4000-8000-0000000f1%' and (k.n + k.m) % 7 <> 0
on conflict do nothing;

-- Two votes: an anonymous motion that has closed, and an open named poll.
insert into public.votes (id, association_id, created_by, title, description, type, status,
                          option_mode, vote_method, audience, result_visibility, category,
                          start_at, end_at, timezone, is_anonymous, requires_active_membership,
                          published_at)
values
  ('d0000000-0000-4000-8000-0000000f0301', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000101', 'Harbour Walk Extension',
   'Extend the harbour walk to the north pier.', 'formalVote', 'closed', 'singleChoice',
   'standard', 'allMembers', 'visibleAfterClose', 'Facilities', now() - interval '20 days',
   now() - interval '13 days', 'America/Los_Angeles', true, true, now() - interval '20 days'),
  ('d0000000-0000-4000-8000-0000000f0302', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000101', 'Summer Fair Theme',
   'Choose the theme of this year''s summer fair.', 'quickPoll', 'active', 'singleChoice',
   'standard', 'allMembers', 'visibleAfterClose', 'Events', now() - interval '2 days',
   now() + interval '5 days', 'America/Los_Angeles', false, true, now() - interval '2 days')
on conflict do nothing;

insert into public.vote_eligibility_rules (id, association_id, vote_id, audience,
                                           requires_active_membership, sort_order)
values
  ('d0000000-0000-4000-8000-0000000f0311', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-0000000f0301', 'allMembers', true, 0),
  ('d0000000-0000-4000-8000-0000000f0312', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-0000000f0302', 'allMembers', true, 0)
on conflict do nothing;

insert into public.vote_options (id, association_id, vote_id, label, description, order_index)
values
  ('d0000000-0000-4000-8000-0000000f0321', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-0000000f0301', 'Yes', '', 0),
  ('d0000000-0000-4000-8000-0000000f0322', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-0000000f0301', 'No', '', 1),
  ('d0000000-0000-4000-8000-0000000f0323', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-0000000f0302', 'Maritime', '', 0),
  ('d0000000-0000-4000-8000-0000000f0324', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-0000000f0302', 'Carnival', '', 1)
on conflict do nothing;

-- Most active members voted on the closed motion, about half on the open poll.
insert into public.vote_ballots (association_id, vote_id, voter_user_id, selected_option_ids,
                                 responded_at)
select 'd0000000-0000-4000-8000-000000000001', v.vote::uuid,
       ('d0000000-0000-4000-8000-0000000f01' || lpad(g::text, 2, '0'))::uuid,
       array[(case when g % 3 = 0 then v.second else v.first end)::uuid],
       now() - v.ago::interval
from generate_series(1, 11) g
cross join (values
  ('d0000000-0000-4000-8000-0000000f0301', 'd0000000-0000-4000-8000-0000000f0321',
   'd0000000-0000-4000-8000-0000000f0322', '15 days', 4),
  ('d0000000-0000-4000-8000-0000000f0302', 'd0000000-0000-4000-8000-0000000f0323',
   'd0000000-0000-4000-8000-0000000f0324', '1 day', 2)
) as v(vote, first, second, ago, every)
where g % v.every <> 0
on conflict do nothing;

-- A month of activity: more for the busier members.
insert into public.activity_logs (id, association_id, user_id, user_name, action, entity_type,
                                  entity_id, description, metadata, icon_type, severity,
                                  created_at)
select ('d0000000-0000-4000-8000-0000000f4' || lpad(g::text, 1, '0') || lpad(d::text, 2, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001', u.id, concat_ws(' ', u.first_name, u.last_name),
       (array['comment', 'rsvp', 'upload', 'payment'])[1 + d % 4], 'member', u.id,
       (array['Commented on the harbour clean-up post', 'Answered a meeting invitation',
              'Shared photos from the summer fair', 'Paid the monthly dues'])[1 + d % 4],
       '{}', (array['comment', 'meeting', 'document', 'payment'])[1 + d % 4], 'info',
       now() - ((d * 2 + g) % 29 || ' days')::interval - interval '3 hours'
from generate_series(1, 9) g
join public.users u on u.id = ('d0000000-0000-4000-8000-0000000f01' || lpad(g::text, 2, '0'))::uuid
cross join generate_series(1, 12) d
where d <= 13 - g
on conflict do nothing;

-- Role history: the treasurer's manual appointment and the secretary's vote-based change.
insert into public.role_assignment_history (id, association_id, member_id, member_name, old_role,
                                            new_role, changed_by, changed_by_name,
                                            assignment_source, summary, recommendation_score,
                                            changed_at)
values
  ('d0000000-0000-4000-8000-0000000f0501', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', 'member', 'treasurer',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', 'manual',
   'Tomás Reyes has been appointed Treasurer.', 78.5, now() - interval '60 days'),
  ('d0000000-0000-4000-8000-0000000f0502', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'Sara Lindqvist', 'member', 'secretary',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', 'voteBased',
   'Sara Lindqvist has been appointed Secretary.', 81.2, now() - interval '12 days')
on conflict do nothing;
