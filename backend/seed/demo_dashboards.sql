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

-- Each message a few minutes after the one before, so that replies follow their questions.
insert into public.messages (id, conversation_id, sender_id, receiver_id, message, is_read,
                             created_at)
values
  ('d0000000-0000-4000-8000-000000000d01', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000101',
   'The treasury report is ready for your review.', false, now() - interval '80 minutes'),
  ('d0000000-0000-4000-8000-000000000d02', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000102', 'd0000000-0000-4000-8000-000000000101',
   'Can we move the budget meeting to Thursday?', false, now() - interval '70 minutes'),
  ('d0000000-0000-4000-8000-000000000d03', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000102',
   'Thanks, I will look at it tonight.', false, now() - interval '60 minutes'),
  ('d0000000-0000-4000-8000-000000000d04', 'd0000000-0000-4000-8000-000000000c01',
   'd0000000-0000-4000-8000-000000000101', 'd0000000-0000-4000-8000-000000000102',
   'Thursday works for me.', false, now() - interval '50 minutes'),
  ('d0000000-0000-4000-8000-000000000d05', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000103',
   'Could you send me last month''s minutes?', false, now() - interval '40 minutes'),
  ('d0000000-0000-4000-8000-000000000d06', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000104', 'd0000000-0000-4000-8000-000000000103',
   'I would like to join the events committee.', false, now() - interval '30 minutes'),
  ('d0000000-0000-4000-8000-000000000d07', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000103', 'd0000000-0000-4000-8000-000000000104',
   'Sure, they are attached to the announcement.', false, now() - interval '20 minutes'),
  ('d0000000-0000-4000-8000-000000000d08', 'd0000000-0000-4000-8000-000000000c02',
   'd0000000-0000-4000-8000-000000000103', 'd0000000-0000-4000-8000-000000000104',
   'Welcome aboard! The committee meets on Mondays.', false, now() - interval '10 minutes')
on conflict do nothing;

insert into public.member_invoices (id, association_id, member_id, status)
values
  ('d0000000-0000-4000-8000-000000000e01', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000102', 'unpaid'),
  ('d0000000-0000-4000-8000-000000000e02', 'd0000000-0000-4000-8000-000000000001',
   'd0000000-0000-4000-8000-000000000103', 'unpaid')
on conflict do nothing;

-- Offline income and expenses of Harbourview, approved and awaiting review, dated from the first
-- run: what the summary cards' balance and expenses total.
insert into public.offline_payments (id, association_id, title, category, source_name, amount,
                                     currency, payment_method, payment_date, status,
                                     created_by, created_by_name, reviewed_at, created_at)
values
  ('d0000000-0000-4000-8000-000000003a01', 'd0000000-0000-4000-8000-000000000001',
   'Spring fair stall fees', 'fundraiser', 'Spring fair', 180, 'USD', 'cash',
   now() - interval '40 days', 'approved', 'd0000000-0000-4000-8000-000000000102',
   'Tomás Reyes', now() - interval '39 days', now() - interval '40 days'),
  ('d0000000-0000-4000-8000-000000003a02', 'd0000000-0000-4000-8000-000000000001',
   'Hardware store sponsorship', 'sponsorship', 'Bayside Hardware', 250, 'USD', 'bank_transfer',
   now() - interval '3 days', 'approved', 'd0000000-0000-4000-8000-000000000102',
   'Tomás Reyes', now() - interval '2 days', now() - interval '3 days'),
  ('d0000000-0000-4000-8000-000000003a03', 'd0000000-0000-4000-8000-000000000001',
   'Bake sale', 'fundraiser', 'Members', 64.5, 'USD', 'cash', now() - interval '1 day',
   'pending', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', null,
   now() - interval '1 day')
on conflict do nothing;

insert into public.expenses (id, association_id, title, category, amount, currency, expense_date,
                             vendor_name, payment_method, status, created_by, created_by_name,
                             reviewed_at, created_at)
values
  ('d0000000-0000-4000-8000-000000003b01', 'd0000000-0000-4000-8000-000000000001',
   'Community hall rent', 'operations', 120, 'USD', now() - interval '20 days', 'Harbour Hall',
   'bank transfer', 'approved', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes',
   now() - interval '19 days', now() - interval '20 days'),
  ('d0000000-0000-4000-8000-000000003b02', 'd0000000-0000-4000-8000-000000000001',
   'Newsletter printing', 'media', 45.25, 'USD', now() - interval '6 days', 'PrintCo', 'card',
   'approved', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', now() - interval '5 days',
   now() - interval '6 days'),
  ('d0000000-0000-4000-8000-000000003b03', 'd0000000-0000-4000-8000-000000000001',
   'Garden tools', 'equipment', 89.9, 'USD', now() - interval '1 day', 'Bayside Hardware', 'card',
   'pending', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', null,
   now() - interval '1 day')
on conflict do nothing;

-- Twenty-four meeting and election entries of the log, one every six hours back from the first
-- run: the secretary's activity card and paged log.
insert into public.activity_logs (id, association_id, user_id, user_name, action, entity_type,
                                  description, icon_type, severity, created_at)
select ('d0000000-0000-4000-8000-0000000030' || lpad(to_hex(g), 2, '0'))::uuid,
       'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000103',
       'Sara Lindqvist',
       (array['create', 'update', 'remind', 'open'])[1 + g % 4],
       case when g % 4 = 3 then 'election' else 'meeting' end,
       (array['Scheduled a committee meeting', 'Updated the meeting agenda',
              'Sent a meeting reminder', 'Opened the board election'])[1 + g % 4],
       (array['meeting_created', 'meeting_updated', 'meeting_reminder', 'vote_created'])[1 + g % 4],
       'info', now() - make_interval(hours => 6 * g + 1)
from generate_series(1, 24) as g
on conflict do nothing;
