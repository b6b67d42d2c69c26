-- Financial governance of Harbourview over the last months: expenses and offline income in every
-- state (a queried one with its conversation, a rejected one with its reason, a cancelled one),
-- receipts stored in the document bucket, the audit trail, and for every approved record (the
-- four of demo_dashboards.sql included) the balance-ledger and finance-ledger rows its approval
-- posts. Northfield has a few records of its own that Harbourview must never see.

insert into public.expenses (id, association_id, title, category, amount, currency, expense_date,
                             vendor_name, payment_method, description, urgency, notes, tags,
                             status, created_by, created_by_name, reviewed_by, reviewed_by_name,
                             reviewed_at, review_note, created_at, updated_at)
values
  ('d0000000-0000-4000-8000-000000003b11', 'd0000000-0000-4000-8000-000000000001',
   'Sound system hire', 'event', 310, 'USD', now() - interval '75 days', 'Bay Audio',
   'bank transfer', 'Speakers and microphones for the annual general meeting.', 'normal', '',
   '{agm}', 'approved', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', now() - interval '73 days', '',
   now() - interval '75 days', now() - interval '73 days'),
  ('d0000000-0000-4000-8000-000000003b12', 'd0000000-0000-4000-8000-000000000001',
   'Volunteer transport', 'transport', 96.4, 'USD', now() - interval '50 days', 'City Cabs',
   'card', 'Taxis for the beach clean-up volunteers.', 'low', '', '{}', 'rejected',
   'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', 'd0000000-0000-4000-8000-000000000101',
   'Ada Okafor', now() - interval '48 days',
   'Transport was covered by the sponsor; please do not claim it twice.',
   now() - interval '50 days', now() - interval '48 days'),
  ('d0000000-0000-4000-8000-000000003b13', 'd0000000-0000-4000-8000-000000000001',
   'Website hosting renewal', 'subscriptions', 140, 'USD', now() - interval '12 days', 'HostNest',
   'card', 'Yearly plan for the association website.', 'high', 'Renews automatically.',
   '{web,yearly}', 'queried', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', null, null,
   null, null, now() - interval '12 days', now() - interval '10 days'),
  ('d0000000-0000-4000-8000-000000003b14', 'd0000000-0000-4000-8000-000000000001',
   'Banner printing', 'media', 58, 'USD', now() - interval '30 days', 'PrintCo', 'card', '',
   'normal', '', '{}', 'cancelled', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', null,
   null, null, null, now() - interval '30 days', now() - interval '29 days'),
  ('d0000000-0000-4000-8000-000000003b21', 'd0000000-0000-4000-8000-000000000002',
   'Reunion venue deposit', 'event', 400, 'GBP', now() - interval '20 days', 'College Hall',
   'bank transfer', '', 'normal', '', '{}', 'pending', 'd0000000-0000-4000-8000-000000000201',
   'Oliver Grant', null, null, null, null, now() - interval '20 days', now() - interval '20 days')
on conflict do nothing;

insert into public.offline_payments (id, association_id, title, category, source_name, amount,
                                     currency, payment_method, transaction_reference,
                                     payment_date, received_by_name, description, tags, status,
                                     created_by, created_by_name, reviewed_by, reviewed_by_name,
                                     reviewed_at, review_note, created_at, updated_at)
values
  ('d0000000-0000-4000-8000-000000003a11', 'd0000000-0000-4000-8000-000000000001',
   'Local council grant', 'grant', 'Harbour City Council', 1500, 'USD', 'bank_transfer',
   'HCC-2026-114', now() - interval '90 days', 'Tomás Reyes', 'Community programme grant.',
   '{grant}', 'approved', 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', now() - interval '88 days', '',
   now() - interval '90 days', now() - interval '88 days'),
  ('d0000000-0000-4000-8000-000000003a12', 'd0000000-0000-4000-8000-000000000001',
   'Raffle proceeds', 'fundraiser', 'Summer raffle', 212.75, 'USD', 'cash', '',
   now() - interval '8 days', 'Tomás Reyes', '', '{}', 'pending',
   'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', null, null, null, null,
   now() - interval '8 days', now() - interval '8 days'),
  ('d0000000-0000-4000-8000-000000003a21', 'd0000000-0000-4000-8000-000000000002',
   'Alumni donation', 'donation', 'Class of 2001', 250, 'GBP', 'cheque', 'CHQ-5521',
   now() - interval '15 days', 'Oliver Grant', '', '{}', 'approved',
   'd0000000-0000-4000-8000-000000000201', 'Oliver Grant', 'd0000000-0000-4000-8000-000000000201',
   'Oliver Grant', now() - interval '14 days', '', now() - interval '15 days',
   now() - interval '14 days')
on conflict do nothing;

-- Receipts: small text files of our own, written by the seeder from their base64 bytes.
insert into storage.objects (id, bucket_id, name, owner, metadata)
select o.id, 'financial-governance-documents', o.name, 'd0000000-0000-4000-8000-000000000102',
       jsonb_build_object('mimetype', 'text/plain', 'size', length(o.body),
                          'contentLength', length(o.body), 'cacheControl', 'max-age=3600',
                          'eTag', md5(o.body), 'seed_base64', encode(convert_to(o.body, 'UTF8'),
                                                                     'base64'))
from (values
  ('d0000000-0000-4000-8000-000000003c01'::uuid,
   'd0000000-0000-4000-8000-000000000001/expense/d0000000-0000-4000-8000-000000003b11/1767000000101_sound-invoice.txt',
   'Bay Audio - invoice 2291' || chr(10) || 'Sound system hire, one day: USD 310.00' || chr(10)),
  ('d0000000-0000-4000-8000-000000003c02'::uuid,
   'd0000000-0000-4000-8000-000000000001/expense/d0000000-0000-4000-8000-000000003b13/1767000000102_hosting-quote.txt',
   'HostNest - yearly plan quote' || chr(10) || 'Business hosting, 12 months: USD 140.00' || chr(10)),
  ('d0000000-0000-4000-8000-000000003c03'::uuid,
   'd0000000-0000-4000-8000-000000000001/offlinePayment/d0000000-0000-4000-8000-000000003a11/1767000000103_grant-letter.txt',
   'Harbour City Council' || chr(10) || 'Grant award HCC-2026-114: USD 1,500.00' || chr(10)),
  ('d0000000-0000-4000-8000-000000003c04'::uuid,
   'd0000000-0000-4000-8000-000000000001/offlinePayment/d0000000-0000-4000-8000-000000003a12/1767000000104_raffle-count.txt',
   'Summer raffle cash count' || chr(10) || 'Counted by two volunteers: USD 212.75' || chr(10))
) as o(id, name, body)
on conflict do nothing;

insert into public.financial_documents (association_id, record_type, record_id, file_name,
                                        storage_bucket, storage_path, content_type, file_size,
                                        uploaded_by, uploaded_by_name, uploaded_at)
select 'd0000000-0000-4000-8000-000000000001', d.kind, d.record, d.file,
       'financial-governance-documents', o.name, 'application/octet-stream',
       (o.metadata ->> 'size')::bigint, 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes',
       r.created_at
from (values
  ('d0000000-0000-4000-8000-000000003c01'::uuid, 'expense',
   'd0000000-0000-4000-8000-000000003b11'::uuid, 'sound invoice.txt'),
  ('d0000000-0000-4000-8000-000000003c02'::uuid, 'expense',
   'd0000000-0000-4000-8000-000000003b13'::uuid, 'hosting quote.txt'),
  ('d0000000-0000-4000-8000-000000003c03'::uuid, 'offline_payment',
   'd0000000-0000-4000-8000-000000003a11'::uuid, 'grant letter.txt'),
  ('d0000000-0000-4000-8000-000000003c04'::uuid, 'offline_payment',
   'd0000000-0000-4000-8000-000000003a12'::uuid, 'raffle count.txt')
) as d(object, kind, record, file)
join storage.objects o on o.id = d.object
join (select id, created_at from public.expenses
      union all select id, created_at from public.offline_payments) r on r.id = d.record
where not exists (select 1 from public.financial_documents x where x.storage_path = o.name);

-- The queried hosting renewal's conversation and the rejection's reason.
insert into public.financial_review_threads (id, association_id, record_type, record_id, message,
                                             created_by, created_by_name, is_admin_query,
                                             created_at)
values
  ('d0000000-0000-4000-8000-000000003d01', 'd0000000-0000-4000-8000-000000000001', 'expense',
   'd0000000-0000-4000-8000-000000003b13',
   'Is the yearly plan cheaper than paying monthly? Please attach the comparison.',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', true, now() - interval '10 days'),
  ('d0000000-0000-4000-8000-000000003d02', 'd0000000-0000-4000-8000-000000000001', 'expense',
   'd0000000-0000-4000-8000-000000003b13',
   'Yes: twelve months cost 140 against 15 a month. The quote is attached.',
   'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', false, now() - interval '9 days'),
  ('d0000000-0000-4000-8000-000000003d03', 'd0000000-0000-4000-8000-000000000001', 'expense',
   'd0000000-0000-4000-8000-000000003b12',
   'Transport was covered by the sponsor; please do not claim it twice.',
   'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', true, now() - interval '48 days')
on conflict do nothing;

-- The audit trail: each record's submission, then its decisions.
insert into public.financial_approvals (association_id, record_type, record_id, action,
                                        previous_status, new_status, actor_id, actor_name, note,
                                        created_at)
select r.association_id, r.kind, r.id, 'submitted', null, 'pending', r.created_by,
       r.created_by_name,
       case r.kind when 'expense' then 'Expense submitted for approval.'
                   else 'Offline income submitted for approval.' end,
       r.created_at
from (select id, association_id, 'expense' as kind, created_by, created_by_name, created_at
      from public.expenses
      where association_id in ('d0000000-0000-4000-8000-000000000001',
                               'd0000000-0000-4000-8000-000000000002')
      union all
      select id, association_id, 'offline_payment', created_by, created_by_name, created_at
      from public.offline_payments
      where association_id in ('d0000000-0000-4000-8000-000000000001',
                               'd0000000-0000-4000-8000-000000000002')) r
where not exists (select 1 from public.financial_approvals a
                  where a.record_id = r.id and a.action = 'submitted');

insert into public.financial_approvals (association_id, record_type, record_id, action,
                                        previous_status, new_status, actor_id, actor_name, note,
                                        created_at)
select 'd0000000-0000-4000-8000-000000000001', d.kind, d.record, d.action, 'pending', d.action,
       'd0000000-0000-4000-8000-000000000101', 'Ada Okafor', d.note, now() - d.ago
from (values
  ('expense', 'd0000000-0000-4000-8000-000000003b13'::uuid, 'queried',
   'Is the yearly plan cheaper than paying monthly? Please attach the comparison.',
   interval '10 days'),
  ('expense', 'd0000000-0000-4000-8000-000000003b12'::uuid, 'rejected',
   'Transport was covered by the sponsor; please do not claim it twice.', interval '48 days')
) as d(kind, record, action, note, ago)
where not exists (select 1 from public.financial_approvals a
                  where a.record_id = d.record and a.action = d.action);

-- Every approved record's postings, as an approval writes them.
insert into public.financial_approvals (association_id, record_type, record_id, action,
                                        previous_status, new_status, actor_id, actor_name, note,
                                        created_at)
select r.association_id, r.kind, r.id, 'approved', 'pending', 'approved',
       coalesce(r.reviewed_by, r.admin), coalesce(r.reviewed_by_name, r.admin_name), '',
       coalesce(r.reviewed_at, r.created_at)
from (select e.id, e.association_id, 'expense' as kind, e.reviewed_by, e.reviewed_by_name,
             e.reviewed_at, e.created_at, a.id as admin, a.first_name || ' ' || a.last_name as admin_name
      from public.expenses e
      join public.users a on a.association_id = e.association_id and a.role_slug = 'assoc_admin'
                         and a.email in ('admin@demo.kelmar.test', 'other-admin@other.kelmar.test')
      where e.status = 'approved'
      union all
      select o.id, o.association_id, 'offline_payment', o.reviewed_by, o.reviewed_by_name,
             o.reviewed_at, o.created_at, a.id, a.first_name || ' ' || a.last_name
      from public.offline_payments o
      join public.users a on a.association_id = o.association_id and a.role_slug = 'assoc_admin'
                         and a.email in ('admin@demo.kelmar.test', 'other-admin@other.kelmar.test')
      where o.status = 'approved') r
where not exists (select 1 from public.financial_approvals x
                  where x.record_id = r.id and x.action = 'approved');

insert into public.financial_balance_ledger (association_id, source_type, source_id, direction,
                                             amount, currency, description, posted_by,
                                             posted_by_name, posted_at, metadata)
select r.association_id, r.kind, r.id, r.direction, r.amount, r.currency,
       r.prefix || r.title, a.actor_id, a.actor_name, a.created_at,
       jsonb_build_object('source_type', r.kind, 'source_id', r.id::text)
from (select id, association_id, 'expense' as kind, 'debit' as direction, amount, currency,
             title, 'Approved expense: ' as prefix
      from public.expenses where status = 'approved'
      union all
      select id, association_id, 'offline_payment', 'credit', amount, currency, title,
             'Approved offline income: '
      from public.offline_payments where status = 'approved') r
join public.financial_approvals a on a.record_id = r.id and a.action = 'approved'
where r.association_id in ('d0000000-0000-4000-8000-000000000001',
                           'd0000000-0000-4000-8000-000000000002')
on conflict (association_id, source_type, source_id) do nothing;

insert into public.finance_ledger_entries (association_id, entry_type, direction, amount,
                                           currency, status, description, occurred_at,
                                           created_by, metadata)
select b.association_id,
       case b.source_type when 'expense' then 'approved_expense' else 'approved_offline_income' end,
       b.direction, b.amount, b.currency, 'posted', b.description, b.posted_at, b.posted_by,
       b.metadata || jsonb_build_object('governance_posted', true)
from public.financial_balance_ledger b
where b.association_id in ('d0000000-0000-4000-8000-000000000001',
                           'd0000000-0000-4000-8000-000000000002')
on conflict (association_id, (metadata ->> 'source_type'), (metadata ->> 'source_id'))
  where entry_type in ('approved_expense', 'approved_offline_income')
  do nothing;
