-- The notification center and the announcements of the demo: 45 notices for each of admin@,
-- treasurer@, secretary@ and member@ (three pages and a short one), of every kind the center
-- routes, the older ones read; 25 announcements of Harbourview over the last weeks, one of them
-- from the last hours, and one of Northfield. Fixed ids, only added when missing.

insert into public.notifications (id, user_id, association_id, type, title, message, data,
                                  action_url, action_type, is_read, created_at)
select ('d0000000-0000-4000-8000-0000001' || u.n || lpad(g::text, 4, '0'))::uuid, u.id,
       'd0000000-0000-4000-8000-000000000001', k.type, k.title, k.message, k.data,
       k.action_url, k.action_type, g > 12, now() - make_interval(hours => g * 11)
from (values ('1', 'd0000000-0000-4000-8000-000000000101'::uuid),
             ('2', 'd0000000-0000-4000-8000-000000000102'::uuid),
             ('3', 'd0000000-0000-4000-8000-000000000103'::uuid),
             ('4', 'd0000000-0000-4000-8000-000000000104'::uuid)) as u(n, id)
cross join generate_series(1, 45) as g
join (values
  (0, 'meeting_scheduled', 'Meeting scheduled', 'The monthly general meeting is on the calendar.',
   '{}'::jsonb, '/meetings/d0000000-0000-4000-8000-000000000601', 'meeting_details'),
  (1, 'vote_live', 'Vote open', 'The vote on the street lighting upgrade is open.', '{}'::jsonb,
   '/voting/d0000000-0000-4000-8000-000000000703', 'vote_details'),
  (2, 'role_assigned', 'Leadership review', 'A member is up for a leadership review.', '{}'::jsonb,
   '/leadership/d0000000-0000-4000-8000-000000000104', 'open_role_assignment'),
  (3, 'announcement_posted', 'Payment waiting', 'A member payment waits for approval.', '{}'::jsonb,
   '/finance/approvals', 'finance'),
  (4, 'announcement_posted', 'Invoice issued', 'Quarterly dues invoices were issued.', '{}'::jsonb,
   '/member/finance', 'finance'),
  (5, 'announcement_posted', 'Finance update', 'The finance overview was updated.', '{}'::jsonb,
   null, 'finance'),
  (6, 'member_joined', 'New member', 'A new member joined the association.', '{}'::jsonb,
   '/members', 'view'),
  (7, 'request_approved', 'Request approved', 'Your request to join was approved.', '{}'::jsonb,
   null, null),
  (8, 'request_rejected', 'Request declined', 'A request to join was declined.', '{}'::jsonb,
   null, null),
  (9, 'community_activity', 'New post', 'Mei shared a post in the community.',
   '{"actor_user_id": "d0000000-0000-4000-8000-000000000104"}'::jsonb, null, null),
  (10, 'community_activity', 'Community activity', 'The community feed has new activity.',
   '{}'::jsonb, null, null),
  (11, 'garden_rota', 'Garden rota', 'The garden rota for next month is out.', '{}'::jsonb,
   null, null),
  (12, 'meeting_cancelled', 'Meeting cancelled', 'The summer fair committee meeting is cancelled.',
   '{}'::jsonb, '/meetings/d0000000-0000-4000-8000-000000000606', 'meeting_details'),
  (13, 'vote_closed', 'Vote closed', 'The committee chair election has closed.', '{}'::jsonb,
   '/voting/d0000000-0000-4000-8000-000000000706', 'vote_details'),
  (14, 'payment_received', 'Payment received', 'Your dues payment was received.', '{}'::jsonb,
   null, null)
) as k(i, type, title, message, data, action_url, action_type) on k.i = g % 15
on conflict do nothing;

insert into public.announcements (id, association_id, user_id, user_name, action, entity_type,
                                  entity_id, entity_name, description, metadata, icon_type,
                                  severity, created_at)
select ('d0000000-0000-4000-8000-0000002' || lpad(g::text, 5, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
       'Ada Okafor', a.action, a.entity_type, 'demo-activity-' || g, a.entity_name,
       a.description, '{}'::jsonb, a.icon_type, 'info',
       now() - case when g = 1 then interval '3 hours' else make_interval(hours => g * 20) end
from generate_series(1, 25) as g
join (values
  (0, 'create', 'meeting', 'Board meeting', 'The board meeting was scheduled.', 'meeting'),
  (1, 'join', 'member', 'Mei Chen', 'Mei Chen joined the association.', 'member'),
  (2, 'payment', 'payment', 'Quarterly dues', 'Quarterly dues were paid.', 'payment'),
  (3, 'upload', 'document', 'Bylaws 2026', 'The 2026 bylaws were uploaded.', 'document'),
  (4, 'create', 'announcement', 'Garden opening', 'The community garden opens on Saturday.', 'announcement'),
  (5, 'create', 'poll', 'Logo poll', 'A poll on the new logo was created.', 'election'),
  (6, 'create', null, null, 'A new item was added.', null),
  (7, 'update', 'member', 'Tomás Reyes', 'A member profile was updated.', 'member'),
  (8, 'update', 'invoice_item', 'Dues line', 'An invoice line was corrected.', 'payment'),
  (9, 'update', null, null, 'An item was updated.', null),
  (10, 'delete', 'document', 'Old minutes', 'Outdated minutes were removed.', 'document'),
  (11, 'delete', null, null, 'An item was removed.', null),
  (12, 'approve', 'request', 'Join request', 'A join request was approved.', 'member'),
  (13, 'reject', 'request', 'Join request', 'A join request was declined.', 'member'),
  (14, 'leave', 'member', 'Ivan Petrov', 'A member left the association.', 'member'),
  (15, 'celebrate', 'event', 'Anniversary', 'The association turned ten.', null)
) as a(i, action, entity_type, entity_name, description, icon_type) on a.i = (g - 1) % 16
on conflict do nothing;

insert into public.announcements (id, association_id, user_id, user_name, action, entity_type,
                                  entity_id, entity_name, description, created_at)
values ('d0000000-0000-4000-8000-000000300001', 'd0000000-0000-4000-8000-000000000002',
        'd0000000-0000-4000-8000-000000000201', 'Oliver Grant', 'create', 'meeting',
        'demo-activity-northfield-1', 'Reunion', 'The alumni reunion was scheduled.',
        now() - interval '2 days')
on conflict do nothing;
