-- Support desk demo rows:
--   Harbourview: member@'s open ticket with a staff reply not read yet, an internal note and a
--   stored attachment; member@'s resolved and rated ticket; one ticket of admin@ (claimed by
--   staff@, high priority) and one of treasurer@ waiting for support.
--   Northfield: one ticket of its administrator.
--   Active canned responses for staff, and one retired.
-- Rows are written as the server (no notices, no status moves), so times and states are as given.

insert into public.support_canned_responses (id, title, category, body, is_active)
values
  ('d0000000-0000-4000-8000-0000000a4001', 'Thanks for reaching out', 'other',
   'Thanks for contacting Kelmar Support. We are looking into this and will reply shortly.', true),
  ('d0000000-0000-4000-8000-0000000a4002', 'Receipt download', 'dues',
   'Receipts can be downloaded from Finance > My payments. Please try again and tell us if the problem persists.',
   true),
  ('d0000000-0000-4000-8000-0000000a4003', 'Resolved', 'other',
   'We believe this is now resolved. Reopen the ticket if anything is still wrong.', true),
  ('d0000000-0000-4000-8000-0000000a4004', 'Old holiday notice', 'other',
   'Our team is away until Monday.', false)
on conflict do nothing;

insert into public.support_tickets (id, ticket_number, association_id, created_by_user_id,
                                    requester_name, requester_email, requester_role, subject,
                                    category, priority, related_module, status,
                                    assigned_super_admin_id, first_response_at, resolved_at,
                                    last_message_at, satisfaction_rating, created_at)
select t.id, t.number, t.association_id, t.creator, t.name, t.email, t.role, t.subject,
       t.category, t.priority, t.module, t.status,
       case when t.claimed then (select s.id from public.super_admins s
                                 where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901') end,
       case when t.answered then date_trunc('minute', now()) - t.age + interval '2 hours' end,
       case when t.status = 'resolved' then date_trunc('minute', now()) - t.age + interval '1 day' end,
       date_trunc('minute', now()) - t.age + t.last, t.rating, date_trunc('minute', now()) - t.age
from (values
  ('d0000000-0000-4000-8000-0000000a4101'::uuid, 'TCK-900001',
   'd0000000-0000-4000-8000-000000000001'::uuid, 'd0000000-0000-4000-8000-000000000104'::uuid,
   'Mei Chen', 'member@demo.kelmar.test', 'member', 'Cannot download my dues receipt', 'dues',
   'normal', 'Dues', 'waiting_for_customer', true, true, null::int, interval '2 days',
   interval '3 hours'),
  ('d0000000-0000-4000-8000-0000000a4102', 'TCK-900002',
   'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000104',
   'Mei Chen', 'member@demo.kelmar.test', 'member', 'How do I change my e-mail address?',
   'account', 'low', 'Account', 'resolved', false, true, 5, interval '12 days', interval '1 day'),
  ('d0000000-0000-4000-8000-0000000a4103', 'TCK-900003',
   'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000101',
   'Ada Okafor', 'admin@demo.kelmar.test', 'assoc_admin', 'Invoice shows the wrong plan',
   'billing', 'high', 'Billing', 'in_progress', true, true, null, interval '4 days',
   interval '5 hours'),
  ('d0000000-0000-4000-8000-0000000a4104', 'TCK-900004',
   'd0000000-0000-4000-8000-000000000001', 'd0000000-0000-4000-8000-000000000102',
   'Tomás Reyes', 'treasurer@demo.kelmar.test', 'treasurer',
   'Exporting the financial report fails', 'financial_reports', 'normal', 'Financial Reports',
   'waiting_for_support', false, false, null, interval '1 day', interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4105', 'TCK-900005',
   'd0000000-0000-4000-8000-000000000002', 'd0000000-0000-4000-8000-000000000201',
   'Oliver Grant', 'other-admin@other.kelmar.test', 'assoc_admin',
   'Importing members from a spreadsheet', 'members', 'normal', 'Members', 'open', false, false,
   null, interval '3 days', interval '0 hours')
) as t(id, number, association_id, creator, name, email, role, subject, category, priority,
       module, status, claimed, answered, rating, age, last)
where exists (select 1 from public.users u where u.id = t.creator)
on conflict do nothing;

insert into public.support_ticket_messages (id, ticket_id, association_id, sender_user_id,
                                            sender_super_admin_id, sender_name, sender_role,
                                            message, is_internal_note, read_at, created_at)
select m.id, m.ticket_id, t.association_id, m.sender_user_id,
       case when m.role = 'super_admin' then (select s.id from public.super_admins s
                                              where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901') end,
       m.name, m.role, m.message, m.note,
       case when m.is_read then t.created_at + m.offs end, t.created_at + m.offs
from (values
  ('d0000000-0000-4000-8000-0000000a4201'::uuid, 'd0000000-0000-4000-8000-0000000a4101'::uuid,
   'd0000000-0000-4000-8000-000000000104'::uuid, 'Mei Chen', 'member',
   'When I press Download on my March dues receipt I get an error page. A screenshot is attached.',
   false, true, interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4202', 'd0000000-0000-4000-8000-0000000a4101', null,
   'Priya Nair', 'super_admin',
   'Member reports a 404 on receipt download; check the storage path of the March receipts.',
   true, true, interval '2 hours'),
  ('d0000000-0000-4000-8000-0000000a4203', 'd0000000-0000-4000-8000-0000000a4101', null,
   'Priya Nair', 'super_admin',
   'Thanks Mei, we found the problem with the March receipts. Could you try the download again?',
   false, false, interval '3 hours'),
  ('d0000000-0000-4000-8000-0000000a4211', 'd0000000-0000-4000-8000-0000000a4102',
   'd0000000-0000-4000-8000-000000000104', 'Mei Chen', 'member',
   'I moved and would like to use a new e-mail address for my account.', false, true,
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4212', 'd0000000-0000-4000-8000-0000000a4102', null,
   'Priya Nair', 'super_admin',
   'Your administrator can change it under Members, or you can change it on your profile page.',
   false, true, interval '2 hours'),
  ('d0000000-0000-4000-8000-0000000a4221', 'd0000000-0000-4000-8000-0000000a4103',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', 'assoc_admin',
   'Our last invoice names the Basic plan, but we upgraded last month.', false, true,
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4222', 'd0000000-0000-4000-8000-0000000a4103', null,
   'Priya Nair', 'super_admin', 'We are checking the billing records and will get back to you.',
   false, true, interval '2 hours'),
  ('d0000000-0000-4000-8000-0000000a4231', 'd0000000-0000-4000-8000-0000000a4104',
   'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', 'treasurer',
   'The PDF export of the yearly report stops with an error after a few seconds.', false, false,
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4241', 'd0000000-0000-4000-8000-0000000a4105',
   'd0000000-0000-4000-8000-000000000201', 'Oliver Grant', 'assoc_admin',
   'Is there a way to import our alumni list from a spreadsheet?', false, false,
   interval '0 hours')
) as m(id, ticket_id, sender_user_id, name, role, message, note, is_read, offs)
join public.support_tickets t on t.id = m.ticket_id
on conflict do nothing;

insert into public.support_ticket_events (id, ticket_id, association_id, event_type, title,
                                          description, created_at)
select e.id, e.ticket_id, t.association_id, e.kind, e.title, e.description,
       t.created_at + e.offs
from (values
  ('d0000000-0000-4000-8000-0000000a4301'::uuid, 'd0000000-0000-4000-8000-0000000a4101'::uuid,
   'ticket_created', 'Ticket created', 'Mei Chen created support ticket TCK-900001.',
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4302', 'd0000000-0000-4000-8000-0000000a4101',
   'attachment_uploaded', 'Attachment uploaded', 'Mei Chen uploaded receipt-error.txt.',
   interval '1 minute'),
  ('d0000000-0000-4000-8000-0000000a4303', 'd0000000-0000-4000-8000-0000000a4101',
   'internal_note', 'Internal note added', 'Priya Nair added an internal support note.',
   interval '2 hours'),
  ('d0000000-0000-4000-8000-0000000a4304', 'd0000000-0000-4000-8000-0000000a4101',
   'reply_sent', 'Reply sent', 'Priya Nair replied to TCK-900001.', interval '3 hours'),
  ('d0000000-0000-4000-8000-0000000a4311', 'd0000000-0000-4000-8000-0000000a4102',
   'ticket_created', 'Ticket created', 'Mei Chen created support ticket TCK-900002.',
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4312', 'd0000000-0000-4000-8000-0000000a4102',
   'status_changed', 'Status changed', 'Priya Nair changed TCK-900002 to Resolved.',
   interval '1 day'),
  ('d0000000-0000-4000-8000-0000000a4313', 'd0000000-0000-4000-8000-0000000a4102',
   'rating_submitted', 'Support rated', 'Mei Chen rated support 5/5.', interval '2 days'),
  ('d0000000-0000-4000-8000-0000000a4321', 'd0000000-0000-4000-8000-0000000a4103',
   'ticket_created', 'Ticket created', 'Ada Okafor created support ticket TCK-900003.',
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4322', 'd0000000-0000-4000-8000-0000000a4103',
   'assigned', 'Ticket assigned', 'Priya Nair claimed TCK-900003.', interval '1 hour'),
  ('d0000000-0000-4000-8000-0000000a4331', 'd0000000-0000-4000-8000-0000000a4104',
   'ticket_created', 'Ticket created', 'Tomás Reyes created support ticket TCK-900004.',
   interval '0 hours'),
  ('d0000000-0000-4000-8000-0000000a4341', 'd0000000-0000-4000-8000-0000000a4105',
   'ticket_created', 'Ticket created', 'Oliver Grant created support ticket TCK-900005.',
   interval '0 hours')
) as e(id, ticket_id, kind, title, description, offs)
join public.support_tickets t on t.id = e.ticket_id
on conflict do nothing;

-- The attachment's bytes are written by the seeder from "seed_base64".
insert into storage.objects (id, bucket_id, name, owner, metadata)
select 'd0000000-0000-4000-8000-0000000a4401'::uuid, 'support-ticket-attachments',
       'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-0000000a4101/1767000000001_receipt-error.txt',
       'd0000000-0000-4000-8000-000000000104'::uuid,
       jsonb_build_object('mimetype', 'text/plain', 'size', 49, 'contentLength', 49,
                          'cacheControl', 'max-age=3600',
                          'eTag', md5('UmVjZWlwdCBwYWdlIGVycm9yOiA0MDQgYWZ0ZXIgcHJlc3NpbmcgRG93bmxvYWQuCg=='),
                          'lastModified', to_char(now() at time zone 'utc',
                                                  'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
                          'seed_base64',
                          'UmVjZWlwdCBwYWdlIGVycm9yOiA0MDQgYWZ0ZXIgcHJlc3NpbmcgRG93bmxvYWQuCg==')
where exists (select 1 from public.support_tickets t
              where t.id = 'd0000000-0000-4000-8000-0000000a4101')
on conflict do nothing;

insert into public.support_ticket_attachments (id, ticket_id, association_id,
                                               uploaded_by_user_id, file_name, file_type,
                                               file_size, storage_bucket, storage_path,
                                               created_at)
select 'd0000000-0000-4000-8000-0000000a4501'::uuid, t.id, t.association_id,
       'd0000000-0000-4000-8000-000000000104'::uuid, 'receipt-error.txt', 'text/plain', 49,
       'support-ticket-attachments',
       'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-0000000a4101/1767000000001_receipt-error.txt',
       t.created_at + interval '1 minute'
from public.support_tickets t where t.id = 'd0000000-0000-4000-8000-0000000a4101'
on conflict do nothing;
