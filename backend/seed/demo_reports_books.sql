-- Harbourview's books behind every figure, after the finance, projects and reports rows: each
-- approved member payment gets the receipt and the ledger postings an approval writes (income,
-- platform and card fees, net income), each online one the collected platform fee record its
-- checkout writes (demo_governance.sql posts the approved expenses and offline income). Only what
-- is missing is added, so a second run changes nothing.

do $$
declare
  a uuid := 'd0000000-0000-4000-8000-000000000001';
begin
  insert into public.payment_receipts (association_id, member_id, invoice_id, payment_id,
                                       receipt_number, amount_paid, platform_fee, gateway_fee,
                                       currency, payment_method, transaction_reference, paid_at)
  select p.association_id, p.member_id, p.invoice_id, p.id, 'x', p.gross_amount, p.platform_fee,
         p.gateway_fee, p.currency, p.payment_method, coalesce(p.external_reference, ''),
         coalesce(p.approved_at, p.paid_at)
  from public.member_payments p
  where p.association_id = a and p.status = 'approved'
    and not exists (select 1 from public.payment_receipts r where r.payment_id = p.id);

  insert into public.association_platform_fees (association_id, payment_id, invoice_id,
                                                gross_amount, percentage_fee, fixed_fee,
                                                platform_fee, gateway_fee_placeholder,
                                                net_amount_to_association, currency, fee_status,
                                                collected_at, created_at)
  select p.association_id, p.id, p.invoice_id, p.gross_amount, p.platform_fee, 0, p.platform_fee,
         p.gateway_fee, p.net_amount_to_association, p.currency, 'collected', p.approved_at,
         p.approved_at
  from public.member_payments p
  where p.association_id = a and p.status = 'approved' and p.gateway_provider = 'stripe'
    and not exists (select 1 from public.association_platform_fees f where f.payment_id = p.id);
  update public.member_payments p set fee_status = 'collected'
  where p.association_id = a and p.status = 'approved' and p.gateway_provider = 'stripe'
    and p.fee_status <> 'collected';

  insert into public.finance_ledger_entries (association_id, invoice_id, payment_id, receipt_id,
                                             entry_type, direction, amount, currency,
                                             description, status, occurred_at, created_by)
  select p.association_id, p.invoice_id, p.id,
         (select r.id from public.payment_receipts r where r.payment_id = p.id limit 1), l.t,
         l.d, l.v, p.currency, l.s, 'posted', p.approved_at, p.reviewer_id
  from public.member_payments p,
       lateral (values ('income', 'credit', p.gross_amount, 'Member payment received'),
                       ('platform_fee', 'debit', p.platform_fee, 'Kelmar platform fee accrued'),
                       ('gateway_fee', 'debit', p.gateway_fee, 'Card processing fee'),
                       ('net_income', 'credit', p.net_amount_to_association,
                        'Net amount available to association')) as l(t, d, v, s)
  where p.association_id = a and p.status = 'approved' and l.v > 0
    and not exists (select 1 from public.finance_ledger_entries e
                    where e.payment_id = p.id and e.entry_type = l.t);
end
$$;
