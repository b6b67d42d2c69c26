-- What the role dashboards show on a first sign-in: three unread notifications and two unread
-- messages for each of admin@, treasurer@, secretary@ and member@, and an unpaid invoice of the
-- treasurer and of the secretary (their "Pay Dues" entries carry "New"). Fixed ids, only added
-- when missing.

insert into public.notifications (id, user_id, association_id, type, title, message, is_read)
select ('d0000000-0000-4000-8000-0000000b' || u.n || n.k)::uuid, u.id,
       'd0000000-0000-4000-8000-000000000001', n.type, n.title, n.message, false
from (values ('0', 'd0000000-0000-4000-8000-000000000101'::uuid),
             ('1', 'd0000000-0000-4000-8000-000000000102'::uuid),
             ('2', 'd0000000-0000-4000-8000-000000000103'::uuid),
             ('3', 'd0000000-0000-4000-8000-000000000104'::uuid)) as u(n, id)
cross join (values
  ('001', 'meeting_scheduled', 'Spring clean-up meeting', 'The spring clean-up meeting is on the calendar.'),
  ('002', 'announcement_posted', 'New announcement', 'The community garden opens next Saturday.'),
  ('003', 'payment_reminder', 'Dues reminder', 'Quarterly dues are due at the end of the month.')
) as n(k, type, title, message)
on conflict do nothing;

insert into public.conversations (id, user_one_id, user_two_id, association_id)
values
  ('d0000000-0000-4000-8000-000000000c01', 'd0000000-0000-4000-8000-000000000101',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000001'),
  ('d0000000-0000-4000-8000-000000000c02', 'd0000000-0000-4000-8000-000000000103',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000001')
on conflict do nothing;

insert into public.messages (id, conversation_id, sender_id, receiver_id, message, is_read)
values
  ('d0000000-0000-4000-8000-000000000d01', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000101',
   'The treasury report is ready for your review.', false),
  ('d0000000-0000-4000-8000-000000000d02', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000101',
   'Can we move the budget meeting to Thursday?', false),
  ('d0000000-0000-4000-8000-000000000d03', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000102',
   'Thanks, I will look at it tonight.', false),
  ('d0000000-0000-4000-8000-000000000d04', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000102',
   'Thursday works for me.', false),
  ('d0000000-0000-4000-8000-000000000d05', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000103',
   'Could you send me last month''s minutes?', false),
  ('d0000000-0000-4000-8000-000000000d06', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000103',
   'I would like to join the events committee.', false),
  ('d0000000-0000-4000-8000-000000000d07', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000103', 'd0000000-0000-4000-8000-000000000104',
   'Sure, they are attached to the announcement.', false),
  ('d0000000-0000-4000-8000-000000000d08', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000103', 'd0000000-0000-4000-8000-000000000104',
   'Welcome aboard! The committee meets on Mondays.', false)
on conflict do nothing;

insert into public.member_invoices (id, association_id, member_id, status)
values
  ('d0000000-0000-4000-8000-000000000e01', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000102', 'unpaid'),
  ('d0000000-0000-4000-8000-000000000e02', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'unpaid')
on conflict do nothing;
