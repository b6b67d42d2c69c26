-- What Harbourview's financial reports read: eleven past months of 25.00 dues invoices for the
-- four active leaders and the demo member, paid on time, within the five grace days or late with
-- the fee, by cash, bank transfer or online with gateway fees, each with its ledger rows; open
-- invoices past due by 45, 75 and 120 days with their fees, so that every aging bucket has one;
-- two payments awaiting confirmation, a rejected transfer with its rejected proof, and a hall
-- fund with a target of its own beside demo_finance.sql's project campaigns. The demo member
-- keeps paying on time and owes none of these. Fixed ids, dated from the first run and only
-- added when missing.

do $$
declare
  a uuid := 'd0000000-0000-4000-8000-000000000001';
  treasurer uuid := 'd0000000-0000-4000-8000-000000000102';
  secretary uuid := 'd0000000-0000-4000-8000-000000000103';
  member uuid := 'd0000000-0000-4000-8000-000000000104';
  admin2 uuid := 'd0000000-0000-4000-8000-000000000106';
  rule uuid := 'd0000000-0000-4000-8000-00000000f001';
  fund uuid := 'd0000000-0000-4000-8000-0000000a7f01';
  za text := kelmar.finance_zone('d0000000-0000-4000-8000-000000000001');
  month_start timestamptz := date_trunc('month', now() at time zone za) at time zone za;
begin
  if exists (select 1 from public.contribution_campaigns where id = fund) then
    return;
  end if;

  -- The monthly dues: who pays, when against the due day (1st, 17:00), and how.
  create temporary table reports_dues on commit drop as
  select ('d0000000-0000-4000-8000-0000000a' || p.k || lpad(m.back::text, 3, '0'))::uuid as id,
         ('d0000000-0000-4000-8000-0000000b' || p.k || lpad(m.back::text, 3, '0'))::uuid
           as payment_id,
         p.who, m.back,
         month_start - make_interval(months => m.back) + interval '17 hours' as due,
         -- days after the due day the payment came: on time, within grace, or late
         (array[p.d0, p.d1, p.d2])[m.back % 3 + 1] as delay_days,
         (array['cash', 'bank_transfer', 'online_payment'])[(m.back + p.n) % 3 + 1] as method
  from (values (1, 0, 'd0000000-0000-4000-8000-000000000101'::uuid, -2, -1, 3),
               (2, 1, treasurer, -1, 12, 4),
               (3, 2, secretary, 2, 9, -1),
               (4, 0, member, -3, -1, -2),
               (5, 1, admin2, 4, 15, 20)) as p(k, n, who, d0, d1, d2),
       generate_series(1, 11) as m(back);

  insert into public.member_invoices (id, association_id, member_id, title, invoice_kind, amount,
                                      late_fee_amount, currency, due_date, status,
                                      payment_method, paid_at, notes, created_by)
  select d.id, a, d.who, 'Monthly membership dues', 'dues', 25,
         case when d.delay_days > 5 then 10 else 0 end, 'USD', d.due, 'paid', d.method,
         d.due + make_interval(days => d.delay_days), 'Recurring dues invoice', treasurer
  from reports_dues d;

  insert into public.member_payments (id, association_id, member_id, invoice_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, submitted_at, approved_at, paid_at, reviewer_id,
                                      fee_status, settlement_status)
  select d.payment_id, a, d.who, d.id, 'x',
         case when d.method = 'online_payment' then 'stripe' else 'manual' end, d.method,
         'approved', g.gross, 0.38, g.gateway, g.gross - 0.38 - g.gateway, 'USD',
         d.due + make_interval(days => d.delay_days) - interval '2 hours',
         d.due + make_interval(days => d.delay_days), d.due + make_interval(days => d.delay_days),
         treasurer, 'accrued', 'not_applicable'
  from reports_dues d,
       lateral (select 25 + case when d.delay_days > 5 then 10 else 0 end as gross,
                       case when d.method = 'online_payment' then 1.03 else 0 end as gateway) g;

  insert into public.finance_ledger_entries (association_id, invoice_id, payment_id, entry_type,
                                             direction, amount, currency, description, status,
                                             occurred_at, created_by)
  select a, d.id, d.payment_id, l.t, l.d, l.v, 'USD', l.s, 'posted',
         d.due + make_interval(days => d.delay_days), treasurer
  from reports_dues d,
       lateral (select 25 + case when d.delay_days > 5 then 10 else 0 end as gross,
                       case when d.method = 'online_payment' then 1.03 else 0 end as gateway) g,
       lateral (values ('income', 'credit', g.gross, 'Member payment received'),
                       ('platform_fee', 'debit', 0.38, 'Kelmar platform fee accrued'),
                       ('gateway_fee', 'debit', g.gateway, 'Card processing fee'))
         as l(t, d, v, s)
  where l.v > 0;

  -- Open invoices past due, one for each older aging bucket, under the dues rule whose late fee
  -- they carry (the invoice automation recomputes a fee from its invoice's rule).
  insert into public.member_invoices (id, association_id, member_id, dues_rule_id, title,
                                      invoice_kind, amount, late_fee_amount, currency, due_date,
                                      status, notes, created_by)
  select l.id, a, l.who, case when l.ruled then rule end, l.title, 'dues', l.amount,
         case when l.ruled then kelmar.finance_late_fee(l.due, 5, now(), 10, za) else 0 end,
         'USD', l.due, l.status, 'Recurring dues invoice', treasurer
  from (values
    ('d0000000-0000-4000-8000-0000000a7e01'::uuid, secretary, 'Hall cleaning levy', 30,
     now() - interval '45 days', 'overdue', true),
    ('d0000000-0000-4000-8000-0000000a7e02', admin2, 'Equipment levy', 40,
     now() - interval '75 days', 'overdue', true),
    ('d0000000-0000-4000-8000-0000000a7e03', secretary, 'Annual insurance share', 55,
     now() - interval '120 days', 'overdue', true),
    -- this month's, awaiting the treasurer's confirmation
    ('d0000000-0000-4000-8000-0000000a7e04', 'd0000000-0000-4000-8000-000000000101',
     'Monthly membership dues', 25, month_start + interval '17 hours', 'pending_confirmation',
     false),
    ('d0000000-0000-4000-8000-0000000a7e05', secretary, 'Monthly membership dues', 25,
     month_start + interval '17 hours', 'pending_confirmation', false),
    -- a transfer the treasurer turned down
    ('d0000000-0000-4000-8000-0000000a7e06', admin2, 'Monthly membership dues', 25,
     month_start + interval '17 hours', 'rejected', false))
    as l(id, who, title, amount, due, status, ruled);

  insert into public.member_payments (id, association_id, member_id, invoice_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, submitted_at, rejected_at, payer_note,
                                      rejection_reason, reviewer_id, fee_status,
                                      settlement_status)
  values
    ('d0000000-0000-4000-8000-0000000a7b01', a, 'd0000000-0000-4000-8000-000000000101',
     'd0000000-0000-4000-8000-0000000a7e04', 'x', 'manual', 'bank_transfer',
     'pending_confirmation', 25, 0.38, 0, 24.62, 'USD', now() - interval '2 hours', null,
     'Standing order from the club account.', null, null, 'accrued', 'not_applicable'),
    ('d0000000-0000-4000-8000-0000000a7b02', a, secretary, 'd0000000-0000-4000-8000-0000000a7e05',
     'x', 'manual', 'cash', 'pending_confirmation', 25, 0.38, 0, 24.62, 'USD',
     now() - interval '5 hours', null, 'Handed to the treasurer after the meeting.', null, null,
     'accrued', 'not_applicable'),
    ('d0000000-0000-4000-8000-0000000a7b03', a, admin2, 'd0000000-0000-4000-8000-0000000a7e06',
     'x', 'manual', 'bank_transfer', 'rejected', 25, 0.38, 0, 24.62, 'USD',
     now() - interval '3 days', now() - interval '2 days', null,
     'The amount received does not match the invoice.', treasurer, 'accrued',
     'not_applicable');

  -- The two waiting payments were submitted with their proofs, as every submission is: they
  -- wait in the treasurer's approvals.
  insert into storage.objects (id, bucket_id, name, owner, metadata)
  select ('d0000000-0000-4000-8000-0000000a7c1' || p.n)::uuid, 'finance-proofs',
         'd0000000-0000-4000-8000-000000000001/' || p.who || '/' || p.payment ||
           '_1767225600000_' || p.file,
         p.who, '{"mimetype": "image/png", "size": 70, "contentLength": 70, "seed_base64":
                  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="}'
  from (values (2, 'd0000000-0000-4000-8000-000000000101'::uuid,
                'd0000000-0000-4000-8000-0000000a7b01', 'standing-order.png'),
               (3, secretary, 'd0000000-0000-4000-8000-0000000a7b02', 'cash-slip.png'))
       as p(n, who, payment, file)
  on conflict do nothing;

  insert into public.payment_proofs (id, association_id, payment_id, invoice_id, member_id,
                                     file_name, storage_bucket, storage_path, mime_type,
                                     file_size, status, rejection_reason, reviewer_id,
                                     reviewed_at, uploaded_at)
  values ('d0000000-0000-4000-8000-0000000a7c01', a, 'd0000000-0000-4000-8000-0000000a7b03',
          'd0000000-0000-4000-8000-0000000a7e06', admin2, 'bank-slip.pdf', 'finance-proofs',
          'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000106/'
          'd0000000-0000-4000-8000-0000000a7b03_1767225600000_bank-slip.pdf', 'application/pdf',
          2048, 'rejected', 'The amount received does not match the invoice.', treasurer,
          now() - interval '2 days', now() - interval '3 days'),
         ('d0000000-0000-4000-8000-0000000a7c02', a, 'd0000000-0000-4000-8000-0000000a7b01',
          'd0000000-0000-4000-8000-0000000a7e04', 'd0000000-0000-4000-8000-000000000101',
          'standing-order.png', 'finance-proofs',
          'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000101/'
          'd0000000-0000-4000-8000-0000000a7b01_1767225600000_standing-order.png', 'image/png',
          70, 'pending', null, null, null, now() - interval '2 hours'),
         ('d0000000-0000-4000-8000-0000000a7c03', a, 'd0000000-0000-4000-8000-0000000a7b02',
          'd0000000-0000-4000-8000-0000000a7e05', secretary, 'cash-slip.png', 'finance-proofs',
          'd0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000103/'
          'd0000000-0000-4000-8000-0000000a7b02_1767225600000_cash-slip.png', 'image/png', 70,
          'pending', null, null, null, now() - interval '5 hours');

  -- A voluntary fund with a target of its own: three members gave this year, one has not.
  insert into public.contribution_campaigns (id, association_id, title, description,
                                             campaign_type, target_amount, currency,
                                             is_mandatory, is_voluntary, start_date, due_date,
                                             end_date, created_by, updated_by)
  values (fund, a, 'Hall roof fund', 'New roof tiles and gutters for the community hall.',
          'infrastructure', 2000, 'USD', false, true, current_date - 60, current_date + 30,
          current_date + 30, treasurer, treasurer);

  insert into public.member_invoices (id, association_id, member_id, contribution_campaign_id,
                                      title, invoice_kind, amount, currency, due_date, status,
                                      payment_method, paid_at, notes, created_by)
  select ('d0000000-0000-4000-8000-0000000a7d0' || c.n)::uuid, a, c.who, fund, 'Hall roof fund',
         'contribution', c.amount, 'USD', now() - interval '20 days', c.status, c.method,
         case when c.status = 'paid' then now() - interval '21 days' end,
         'Voluntary contribution', treasurer
  from (values (1, 'd0000000-0000-4000-8000-000000000101'::uuid, 150, 'paid', 'bank_transfer'),
               (2, treasurer, 100, 'paid', 'cash'),
               (3, member, 50, 'paid', 'online_payment'),
               (4, secretary, 75, 'unpaid', null)) as c(n, who, amount, status, method);

  insert into public.member_payments (association_id, member_id, invoice_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, submitted_at, approved_at, paid_at, reviewer_id,
                                      fee_status, settlement_status)
  select a, i.member_id, i.id, 'x',
         case when i.payment_method = 'online_payment' then 'stripe' else 'manual' end,
         i.payment_method, 'approved', i.amount, round(i.amount * 0.015, 2),
         case when i.payment_method = 'online_payment' then 1.75 else 0 end,
         i.amount - round(i.amount * 0.015, 2)
           - case when i.payment_method = 'online_payment' then 1.75 else 0 end,
         'USD', i.paid_at, i.paid_at, i.paid_at, treasurer, 'accrued', 'not_applicable'
  from public.member_invoices i
  where i.contribution_campaign_id = fund and i.status = 'paid';
end
$$;
