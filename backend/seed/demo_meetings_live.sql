-- Live meetings of the demo associations, after the meetings they link to: the administrator's
-- live briefing linked to "Neighbourhood Safety Briefing" (the treasurer co-hosts, a waiting room
-- holds the member's request, members watch without media), the secretary's scheduled meeting
-- for selected roles, a watch-only one, an ended one linked to "Spring Clean-up Planning", a
-- cancelled one, and one of Northfield. Idempotent: fixed ids, created only when missing.

insert into public.live_meetings (id, association_id, linked_meeting_id, title, description,
                                  scheduled_start, scheduled_end, expected_duration_minutes,
                                  timezone, status, host_id, host_name, provider, provider_room_id,
                                  waiting_room_enabled, watch_only_mode,
                                  allow_participants_to_use_media, participant_policy,
                                  actual_started_at, actual_ended_at, max_participants)
select v.id::uuid, v.association::uuid, v.linked::uuid, v.title, v.description,
       now() + v.starts::interval, now() + v.starts::interval + (v.minutes || ' minutes')::interval,
       v.minutes, v.zone, v.status, v.host::uuid, v.host_name, 'livekit', v.room, v.waiting,
       v.watch_only, v.media, v.policy,
       case when v.status in ('live', 'ended') then now() + v.starts::interval end,
       case when v.status = 'ended' then now() + v.starts::interval
                                         + (v.minutes || ' minutes')::interval end,
       100
from (values
  ('d0000000-0000-4000-8000-000000000701', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000604', 'Safety Briefing Live',
   'The briefing on video, with questions from the waiting room.', '-25 minutes', 90,
   'America/Los_Angeles', 'live', 'd0000000-0000-4000-8000-000000000101', 'Ada Okafor',
   'kelmar-d0000000-0000-4000-8000-000000000701', true, false, false, 'all_members'),
  ('d0000000-0000-4000-8000-000000000702', 'd0000000-0000-4000-8000-000000000001', null,
   'Officers'' Budget Call', 'Treasurer and administrators only.', '2 days', 60,
   'America/Los_Angeles', 'scheduled', 'd0000000-0000-4000-8000-000000000103', 'Sara Lindqvist',
   '', false, false, true, 'selected_roles'),
  ('d0000000-0000-4000-8000-000000000703', 'd0000000-0000-4000-8000-000000000001', null,
   'Community Officer Q&A', 'Watch the officer''s talk; questions in the chat.', '1 day', 45,
   'America/Los_Angeles', 'scheduled', 'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', '',
   false, true, true, 'all_members'),
  ('d0000000-0000-4000-8000-000000000704', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000605', 'Spring Clean-up Live', null, '-14 days', 120,
   'America/Los_Angeles', 'ended', 'd0000000-0000-4000-8000-000000000103', 'Sara Lindqvist',
   'kelmar-d0000000-0000-4000-8000-000000000704', false, false, true, 'all_members'),
  ('d0000000-0000-4000-8000-000000000705', 'd0000000-0000-4000-8000-000000000001', null,
   'Summer Fair Stream', 'Called off with the fair.', '5 days', 60, 'America/Los_Angeles',
   'cancelled', 'd0000000-0000-4000-8000-000000000103', 'Sara Lindqvist', '', false, false, true,
   'all_members'),
  ('d0000000-0000-4000-8000-000000000751', 'd0000000-0000-4000-8000-000000000002', null,
   'Alumni Reunion Call', 'Planning the reunion together.', '3 days', 60, 'Europe/London',
   'scheduled', 'd0000000-0000-4000-8000-000000000201', 'Oliver Grant', '', false, false, true,
   'all_members')
) as v(id, association, linked, title, description, starts, minutes, zone, status, host,
       host_name, room, waiting, watch_only, media, policy)
on conflict (id) do nothing;

insert into public.live_meeting_cohosts (id, association_id, live_meeting_id, user_id)
values ('d0000000-0000-4000-8000-000000000711', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000701', 'd0000000-0000-4000-8000-000000000102')
on conflict do nothing;

insert into public.live_meeting_audience_roles (id, association_id, live_meeting_id, role_slug)
values ('d0000000-0000-4000-8000-000000000721', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000702', 'treasurer'),
       ('d0000000-0000-4000-8000-000000000722', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000702', 'assoc_admin')
on conflict do nothing;

-- The host in the room and the member's pending request.
insert into public.live_meeting_participants (id, association_id, live_meeting_id, user_id,
                                              user_name, role, status, participation_mode,
                                              can_use_media, connection_state, joined_at)
values ('d0000000-0000-4000-8000-000000000731', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000701', 'd0000000-0000-4000-8000-000000000101',
        'Ada Okafor', 'host', 'joined', 'interactive', true, 'connected',
        now() - interval '24 minutes')
on conflict do nothing;

insert into public.live_meeting_waiting_room (id, association_id, live_meeting_id, user_id,
                                              user_name, user_email, status, requested_mode,
                                              requested_at)
values ('d0000000-0000-4000-8000-000000000741', 'd0000000-0000-4000-8000-000000000001',
        'd0000000-0000-4000-8000-000000000701', 'd0000000-0000-4000-8000-000000000104',
        'Mei Chen', 'member@demo.kelmar.test', 'pending', 'watch_only',
        now() - interval '3 minutes')
on conflict do nothing;
