-- Meetings of the demo associations, timed against the moment the seed first runs: one in
-- every status, with participants, answers, attendance, agenda and minutes. "Board Review"
-- ended yesterday but is still stored as upcoming, for the status advance to complete (and
-- mark its absentees). Northfield has one meeting of its own. Idempotent: fixed ids, created
-- only when missing.

insert into public.meetings (id, association_id, title, description, category, status, venue_type,
                             visibility, priority, start_at, end_at, timezone, host_name,
                             host_role_label, venue_name, location, meeting_link, rsvp_required,
                             guests_allowed, reminder_type, repeat_type, host_notes, created_by)
select v.id::uuid, v.association::uuid, v.title, v.description, v.category, v.status, v.venue_type,
       'allMembers', v.priority, now() + v.starts::interval, now() + v.ends::interval, v.zone,
       v.host, v.host_role, v.venue, v.location, v.link, true, false, 'oneDay', 'none', null,
       v.creator::uuid
from (values
  ('d0000000-0000-4000-8000-000000000601', 'd0000000-0000-4000-8000-000000000001',
   'Monthly General Meeting', 'Updates from the committees and open questions from residents.',
   'generalMeeting', 'upcoming', 'inPerson', 'normal', '3 days', '3 days 2 hours',
   'America/Los_Angeles', 'Ada Okafor', 'Association Administrator', 'Harbourview Hall',
   '12 Pier Street, San Francisco', null, 'd0000000-0000-4000-8000-000000000103'),
  ('d0000000-0000-4000-8000-000000000602', 'd0000000-0000-4000-8000-000000000001',
   'Annual General Meeting', 'Annual report, accounts and the election of the committee.',
   'agm', 'upcoming', 'hybrid', 'high', '12 days', '12 days 3 hours', 'America/Los_Angeles',
   'Ada Okafor', 'Association Administrator', 'Harbourview Hall', '12 Pier Street, San Francisco',
   'https://meet.example.org/harbourview-agm', 'd0000000-0000-4000-8000-000000000103'),
  ('d0000000-0000-4000-8000-000000000603', 'd0000000-0000-4000-8000-000000000001',
   'Budget Planning Workshop', 'Drafting next year''s budget with the treasurer.',
   'committeeMeeting', 'draft', 'virtual', 'normal', '20 days', '20 days 90 minutes',
   'America/Los_Angeles', 'Tomás Reyes', 'Treasurer', 'Online', null,
   'https://meet.example.org/harbourview-budget', 'd0000000-0000-4000-8000-000000000103'),
  ('d0000000-0000-4000-8000-000000000604', 'd0000000-0000-4000-8000-000000000001',
   'Neighbourhood Safety Briefing', 'Live briefing with the district''s community officer.',
   'generalMeeting', 'live', 'virtual', 'urgent', '-30 minutes', '90 minutes',
   'America/Los_Angeles', 'Sara Lindqvist', 'Secretary', 'Online', null,
   'https://meet.example.org/harbourview-safety', 'd0000000-0000-4000-8000-000000000103'),
  ('d0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000001',
   'Spring Clean-up Planning', 'Routes, teams and supplies for the spring clean-up.',
   'committeeMeeting', 'completed', 'inPerson', 'normal', '-14 days', '-14 days 2 hours',
   'America/Los_Angeles', 'Sara Lindqvist', 'Secretary', 'Harbourview Hall',
   '12 Pier Street, San Francisco', null, 'd0000000-0000-4000-8000-000000000103'),
  ('d0000000-0000-4000-8000-000000000606', 'd0000000-0000-4000-8000-000000000001',
   'Summer Fair Committee', 'Called off: the fair moves to the autumn.', 'committeeMeeting',
   'cancelled', 'inPerson', 'low', '5 days', '5 days 1 hour', 'America/Los_Angeles',
   'Sara Lindqvist', 'Secretary', 'Community Garden', 'Garden Lane, San Francisco', null,
   'd0000000-0000-4000-8000-000000000103'),
  ('d0000000-0000-4000-8000-000000000607', 'd0000000-0000-4000-8000-000000000001',
   'Board Review', 'Quarterly review of the board''s actions.', 'boardMeeting', 'upcoming',
   'inPerson', 'normal', '-1 day -2 hours', '-1 day', 'America/Los_Angeles', 'Ada Okafor',
   'Association Administrator', 'Harbourview Hall', '12 Pier Street, San Francisco', null,
   'd0000000-0000-4000-8000-000000000101'),
  ('d0000000-0000-4000-8000-000000000651', 'd0000000-0000-4000-8000-000000000002',
   'Alumni Reunion Planning', 'Dates and venue for the reunion.', 'committeeMeeting', 'upcoming',
   'inPerson', 'normal', '7 days', '7 days 2 hours', 'Europe/London', 'Oliver Grant',
   'Association Administrator', 'Northfield College', 'College Road, London', null,
   'd0000000-0000-4000-8000-000000000201')
) as v(id, association, title, description, category, status, venue_type, priority, starts, ends,
       zone, host, host_role, venue, location, link, creator)
on conflict (id) do nothing;

-- Participants: the association's active users; ids derived from meeting and user.
insert into public.meeting_participants (id, association_id, meeting_id, user_id, role,
                                         display_name, email)
select md5(m.id::text || u.id::text)::uuid, m.association_id, m.id, u.id, u.role_slug,
       u.first_name || ' ' || u.last_name, u.email
from public.meetings m
join public.users u on u.association_id = m.association_id and u.is_active is not false
where m.id in ('d0000000-0000-4000-8000-000000000601', 'd0000000-0000-4000-8000-000000000602',
               'd0000000-0000-4000-8000-000000000603', 'd0000000-0000-4000-8000-000000000604',
               'd0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000606',
               'd0000000-0000-4000-8000-000000000607', 'd0000000-0000-4000-8000-000000000651')
  and u.id in ('d0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000102',
               'd0000000-0000-4000-8000-000000000103', 'd0000000-0000-4000-8000-000000000104',
               'd0000000-0000-4000-8000-000000000106', 'd0000000-0000-4000-8000-000000000201',
               'd0000000-0000-4000-8000-000000000202')
on conflict do nothing;

-- Answers: the member has yet to answer the AGM; the treasurer is unsure about the monthly one.
insert into public.meeting_rsvp (association_id, participant_id, meeting_id, status, responded_at)
select p.association_id, p.id, p.meeting_id,
       case
         when p.meeting_id = 'd0000000-0000-4000-8000-000000000602'
              and p.user_id in ('d0000000-0000-4000-8000-000000000104',
                                'd0000000-0000-4000-8000-000000000106') then 'pending'
         when p.meeting_id = 'd0000000-0000-4000-8000-000000000601'
              and p.user_id = 'd0000000-0000-4000-8000-000000000102' then 'maybe'
         when p.meeting_id = 'd0000000-0000-4000-8000-000000000601'
              and p.user_id = 'd0000000-0000-4000-8000-000000000104' then 'pending'
         when p.meeting_id = 'd0000000-0000-4000-8000-000000000605'
              and p.user_id = 'd0000000-0000-4000-8000-000000000106' then 'notAttending'
         else 'going'
       end,
       now() - interval '1 day'
from public.meeting_participants p
where p.meeting_id in ('d0000000-0000-4000-8000-000000000601',
                       'd0000000-0000-4000-8000-000000000602',
                       'd0000000-0000-4000-8000-000000000604',
                       'd0000000-0000-4000-8000-000000000605',
                       'd0000000-0000-4000-8000-000000000607',
                       'd0000000-0000-4000-8000-000000000651')
on conflict (participant_id) do nothing;

-- Attendance: the completed clean-up meeting was marked; the board review has one present and one
-- pending row, the rest unmarked, until the advance completes it.
insert into public.meeting_attendance (association_id, meeting_id, participant_id, status,
                                       arrived_at, check_in_method)
select p.association_id, p.meeting_id, p.id, a.status,
       case when a.status in ('present', 'late') then m.start_at + a.late::interval end, 'manual'
from public.meeting_participants p
join public.meetings m on m.id = p.meeting_id
join (values
  ('d0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000101', 'present', '0 minutes'),
  ('d0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000102', 'present', '0 minutes'),
  ('d0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000103', 'present', '0 minutes'),
  ('d0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000104', 'late', '20 minutes'),
  ('d0000000-0000-4000-8000-000000000605', 'd0000000-0000-4000-8000-000000000106', 'absent', '0 minutes'),
  ('d0000000-0000-4000-8000-000000000607', 'd0000000-0000-4000-8000-000000000101', 'present', '0 minutes'),
  ('d0000000-0000-4000-8000-000000000607', 'd0000000-0000-4000-8000-000000000103', 'pending', '0 minutes')
) as a(meeting, member, status, late) on a.meeting::uuid = p.meeting_id and a.member::uuid = p.user_id
on conflict (meeting_id, participant_id) do nothing;
insert into public.meeting_agenda_items (id, association_id, meeting_id, title, position,
                                         description, duration_minutes, presenter_name)
select md5(a.meeting || a.position::text)::uuid, m.association_id, m.id, a.title, a.position,
       a.description, a.minutes, a.presenter
from (values
  ('d0000000-0000-4000-8000-000000000601', 0, 'Welcome and apologies', null, 5, 'Ada Okafor'),
  ('d0000000-0000-4000-8000-000000000601', 1, 'Committee updates', 'Events, upkeep, welfare.', 40, 'Sara Lindqvist'),
  ('d0000000-0000-4000-8000-000000000601', 2, 'Residents'' questions', null, 30, 'Ada Okafor'),
  ('d0000000-0000-4000-8000-000000000602', 0, 'Annual report', null, 30, 'Ada Okafor'),
  ('d0000000-0000-4000-8000-000000000602', 1, 'Accounts for the year', null, 30, 'Tomás Reyes'),
  ('d0000000-0000-4000-8000-000000000602', 2, 'Election of the committee', null, 45, 'Sara Lindqvist'),
  ('d0000000-0000-4000-8000-000000000605', 0, 'Routes and teams', null, 45, 'Sara Lindqvist'),
  ('d0000000-0000-4000-8000-000000000605', 1, 'Supplies', null, 30, 'Tomás Reyes'),
  ('d0000000-0000-4000-8000-000000000651', 0, 'Reunion dates', null, 30, 'Oliver Grant')
) as a(meeting, position, title, description, minutes, presenter)
join public.meetings m on m.id = a.meeting::uuid
on conflict (id) do nothing;

insert into public.meeting_minutes (association_id, meeting_id, summary, decisions, action_items,
                                    created_by)
values ('d0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000605',
        'The committee agreed the routes and teams for the spring clean-up.',
        '["Four teams of five, one per district", "Supplies bought from the upkeep budget"]',
        '["Sara: publish the team lists", "Tomás: order bags and gloves"]',
        'd0000000-0000-4000-8000-000000000103')
on conflict (meeting_id) do nothing;
