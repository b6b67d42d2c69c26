-- Demo finance: a monthly dues rule (5 grace days, late fee 10) with its assignments, invoices in
-- every status (overdue with its fee; pending with a payment and a stored proof; paid with its
-- receipt, platform fee and ledger rows; rejected with a reason), a voluntary and a mandatory
-- campaign on two projects, and the second association's own rule and invoices. No payment
-- settings row and no payout account: the defaults apply.
--
-- The demo member keeps no unpaid or overdue invoice: what the member still owes is the levy
-- whose proof was rejected (the treasurer's and secretary's unpaid invoices are the dashboards'
-- rows, completed here). Next cycles start on the first of next month, when the periodic job issues them.

do $$
declare
  a uuid := 'd0000000-0000-4000-8000-000000000001';
  b uuid := 'd0000000-0000-4000-8000-000000000002';
  treasurer uuid := 'd0000000-0000-4000-8000-000000000102';
  member uuid := 'd0000000-0000-4000-8000-000000000104';
  admin2 uuid := 'd0000000-0000-4000-8000-000000000106';
  rule uuid := 'd0000000-0000-4000-8000-00000000f001';
  other_rule uuid := 'd0000000-0000-4000-8000-00000000f002';
  za text := kelmar.finance_zone('d0000000-0000-4000-8000-000000000001');
  zb text := kelmar.finance_zone('d0000000-0000-4000-8000-000000000002');
  next_a timestamptz;
  next_b timestamptz;
  overdue_due timestamptz := date_trunc('day', now()) - interval '20 days' + interval '17 hours';
begin
  if exists (select 1 from public.dues_rules where id = rule) then
    return;
  end if;
  next_a := (date_trunc('month', now() at time zone za) + interval '1 month 9 hours')
            at time zone za;
  next_b := (date_trunc('month', now() at time zone zb) + interval '1 month 9 hours')
            at time zone zb;

  insert into public.dues_rules (id, association_id, title, description, amount, currency,
                                 frequency, start_date, grace_period_days, late_fee_amount,
                                 next_generation_at, last_generated_at, created_by, updated_by)
  values
    (rule, a, 'Monthly membership dues', 'Covers upkeep of the community hall and events.', 25,
     'USD', 'monthly', '2026-01-01T09:00:00-08:00', 5, 10, next_a, now(), treasurer, treasurer),
    (other_rule, b, 'Annual alumni membership', null, 60, 'GBP', 'yearly',
     '2026-01-01T09:00:00Z', 14, 0, next_b, now(), 'd0000000-0000-4000-8000-000000000201',
     'd0000000-0000-4000-8000-000000000201');

  insert into public.dues_assignments (association_id, dues_rule_id, member_id, custom_amount,
                                       next_due_at, last_invoiced_at)
  select u.association_id, case when u.association_id = a then rule else other_rule end, u.id,
         case when u.association_id = a then 25 else 60 end,
         case when u.association_id = a then next_a else next_b end, now()
  from public.users u
  where u.association_id in (a, b) and u.is_active;

  -- The dashboards' two unpaid invoices (treasurer, secretary) become this rule's.
  update public.member_invoices
    set dues_rule_id = rule, title = 'Monthly membership dues', amount = 25, currency = 'USD',
        due_date = now() + interval '7 days', notes = 'Initial dues invoice'
    where id in ('d0000000-0000-4000-8000-000000000e01', 'd0000000-0000-4000-8000-000000000e02')
      and title = '';

  insert into public.member_invoices (id, association_id, member_id, dues_rule_id, assignment_id,
                                      title, invoice_kind, amount, late_fee_amount, currency,
                                      due_date, issued_for_period_start, issued_for_period_end,
                                      status, payment_method, paid_at, notes, created_by)
  values
    ('d0000000-0000-4000-8000-00000000f101', a, admin2, rule,
     (select id from public.dues_assignments where dues_rule_id = rule and member_id = admin2),
     'Monthly membership dues', 'dues', 25,
     kelmar.finance_late_fee(overdue_due, 5, now(), 10, za), 'USD', overdue_due, overdue_due,
     kelmar.finance_advance_date(overdue_due, 'monthly', null, za), 'overdue', null, null,
     'Recurring dues invoice', treasurer),
    ('d0000000-0000-4000-8000-00000000f102', a, member, rule, null, 'Monthly membership dues',
     'dues', 25, 0, 'USD', now() + interval '5 days', null, null, 'pending_confirmation',
     'bank_transfer', null, 'Initial dues invoice', treasurer),
    ('d0000000-0000-4000-8000-00000000f103', a, member, rule, null, 'Monthly membership dues',
     'dues', 25, 0, 'USD', now() - interval '40 days', null, null, 'paid', 'cash',
     now() - interval '35 days', 'Initial dues invoice', treasurer),
    ('d0000000-0000-4000-8000-00000000f104', a, member, rule, null, 'Event levy', 'dues', 15, 0,
     'USD', now() + interval '10 days', null, null, 'rejected', 'bank_transfer', null, null,
     treasurer),
    ('d0000000-0000-4000-8000-00000000f105', b, 'd0000000-0000-4000-8000-000000000202',
     other_rule, null, 'Annual alumni membership', 'dues', 60, 0, 'GBP',
     now() + interval '20 days', null, null, 'unpaid', null, null, 'Initial dues invoice',
     'd0000000-0000-4000-8000-000000000201'),
    ('d0000000-0000-4000-8000-00000000f106', b, 'd0000000-0000-4000-8000-000000000201',
     other_rule, null, 'Annual alumni membership', 'dues', 60, 0, 'GBP',
     now() - interval '30 days', null, null, 'overdue', null, null, 'Initial dues invoice',
     'd0000000-0000-4000-8000-000000000201');

  insert into public.member_payments (id, association_id, member_id, invoice_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, submitted_at, approved_at, rejected_at, paid_at,
                                      payer_note, rejection_reason, reviewer_id, fee_status,
                                      settlement_status)
  values
    ('d0000000-0000-4000-8000-00000000f201', a, member, 'd0000000-0000-4000-8000-00000000f102',
     'x', 'manual', 'bank_transfer', 'pending_confirmation', 25, 0.38, 0, 24.62, 'USD',
     now() - interval '1 day', null, null, null, 'Sent from my credit union account.', null,
     null, 'accrued', 'not_applicable'),
    ('d0000000-0000-4000-8000-00000000f202', a, member, 'd0000000-0000-4000-8000-00000000f103',
     'x', 'manual', 'cash', 'approved', 25, 0.38, 0, 24.62, 'USD', now() - interval '36 days',
     now() - interval '35 days', null, now() - interval '35 days', null, null, treasurer,
     'accrued', 'not_applicable'),
    ('d0000000-0000-4000-8000-00000000f203', a, member, 'd0000000-0000-4000-8000-00000000f104',
     'x', 'manual', 'bank_transfer', 'rejected', 15, 0.23, 0, 14.77, 'USD',
     now() - interval '3 days', null, now() - interval '2 days', null, null,
     'The transfer reference does not match this invoice.', treasurer, 'accrued',
     'not_applicable');

  insert into storage.objects (id, bucket_id, name, owner, metadata)
  values ('d0000000-0000-4000-8000-00000000f401', 'finance-proofs',
          'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/'
          'd0000000-0000-4000-8000-00000000f201_1767225600000_transfer-receipt.png',
          member, '{"mimetype": "image/png", "size": 70, "contentLength": 70, "seed_base64":
                    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}')
  on conflict do nothing;

  insert into public.payment_proofs (id, association_id, payment_id, invoice_id, member_id,
                                     file_name, storage_bucket, storage_path, mime_type,
                                     file_size, status, rejection_reason, reviewer_id,
                                     reviewed_at, uploaded_at)
  values
    ('d0000000-0000-4000-8000-00000000f301', a, 'd0000000-0000-4000-8000-00000000f201',
     'd0000000-0000-4000-8000-00000000f102', member, 'transfer-receipt.png', 'finance-proofs',
     'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/'
     'd0000000-0000-4000-8000-00000000f201_1767225600000_transfer-receipt.png', 'image/png', 70,
     'pending', null, null, null, now() - interval '1 day'),
    ('d0000000-0000-4000-8000-00000000f302', a, 'd0000000-0000-4000-8000-00000000f203',
     'd0000000-0000-4000-8000-00000000f104', member, 'levy.pdf', 'finance-proofs',
     'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/'
     'd0000000-0000-4000-8000-00000000f203_1767225600000_levy.pdf', 'application/pdf', 1024,
     'rejected', 'The transfer reference does not match this invoice.', treasurer,
     now() - interval '2 days', now() - interval '3 days');

  insert into public.payment_receipts (id, association_id, member_id, invoice_id, payment_id,
                                       receipt_number, amount_paid, platform_fee, gateway_fee,
                                       currency, payment_method, transaction_reference, paid_at)
  values ('d0000000-0000-4000-8000-00000000f501', a, member,
          'd0000000-0000-4000-8000-00000000f103', 'd0000000-0000-4000-8000-00000000f202', 'x', 25,
          0.38, 0, 'USD', 'cash', '', now() - interval '35 days');

  insert into public.association_platform_fees (id, association_id, payment_id, invoice_id,
                                                gross_amount, percentage_fee, fixed_fee,
                                                platform_fee, gateway_fee_placeholder,
                                                net_amount_to_association, currency, fee_status)
  values ('d0000000-0000-4000-8000-00000000f601', a, 'd0000000-0000-4000-8000-00000000f202',
          'd0000000-0000-4000-8000-00000000f103', 25, 0.38, 0, 0.38, 0, 24.62, 'USD', 'accrued');

  insert into public.finance_ledger_entries (id, association_id, invoice_id, payment_id,
                                             receipt_id, entry_type, direction, amount, currency,
                                             description, status, occurred_at, created_by)
  select ('d0000000-0000-4000-8000-00000000f70' || n)::uuid, a,
         'd0000000-0000-4000-8000-00000000f103', 'd0000000-0000-4000-8000-00000000f202',
         'd0000000-0000-4000-8000-00000000f501', t, d, v, 'USD', s, 'posted',
         now() - interval '35 days', treasurer
  from (values (1, 'income', 'credit', 25.00, 'Member payment received'),
               (2, 'platform_fee', 'debit', 0.38, 'Kelmar platform fee accrued'),
               (3, 'net_income', 'credit', 24.62, 'Net amount available to association'))
       as l(n, t, d, v, s);

  insert into public.projects (id, association_id, uploaded_by, project_name, project_type,
                               description, start_date, end_date, status, budget)
  values
    ('d0000000-0000-4000-8000-00000000f801', a, 'd0000000-0000-4000-8000-000000000101',
     'Community garden', 'community_garden', 'Raised beds and a tool shed behind the hall.',
     current_date - 30, current_date + 60, 'ongoing', 1500),
    ('d0000000-0000-4000-8000-00000000f802', a, 'd0000000-0000-4000-8000-000000000101',
     'Playground repairs', 'infrastructure', 'New surfacing and swings for the playground.',
     current_date, null, 'planning', 5000)
  on conflict do nothing;

  insert into public.contribution_campaigns (id, association_id, project_id, title, description,
                                             campaign_type, target_amount, amount_per_member,
                                             currency, is_mandatory, is_voluntary, start_date,
                                             due_date, end_date, created_by, updated_by)
  values
    ('d0000000-0000-4000-8000-00000000f901', a, 'd0000000-0000-4000-8000-00000000f801',
     'Community garden', 'Raised beds and a tool shed behind the hall.', 'community_garden',
     1500, null, 'USD', false, true, current_date - 30, current_date + 60, current_date + 60,
     treasurer, treasurer),
    ('d0000000-0000-4000-8000-00000000f902', a, 'd0000000-0000-4000-8000-00000000f802',
     'Playground repairs', 'New surfacing and swings for the playground.', 'infrastructure',
     5000, round(5000.0 / greatest((select count(*) from public.users
                                     where association_id = a and is_active), 1), 2),
     'USD', true, false, current_date, null, null, treasurer, treasurer);

  -- The mandatory share of the member without any other owing invoice; the first save of the
  -- campaign brings everyone else's.
  insert into public.member_invoices (id, association_id, member_id, contribution_campaign_id,
                                      title, description, invoice_kind, amount, currency,
                                      due_date, status, notes, created_by)
  select 'd0000000-0000-4000-8000-00000000f107', a, admin2,
         'd0000000-0000-4000-8000-00000000f902', 'Playground repairs',
         'New surfacing and swings for the playground.', 'contribution', c.amount_per_member,
         'USD', now() + interval '14 days', 'unpaid', 'Mandatory project contribution invoice',
         treasurer
  from public.contribution_campaigns c where c.id = 'd0000000-0000-4000-8000-00000000f902';
end
$$;
