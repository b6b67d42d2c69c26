-- What the finance cards of the dashboards chart for Harbourview: seven months of posted ledger
-- entries of the three kinds they read (net income of member payments, approved offline income,
-- approved expenses), one of each a month, the current one included, and two member payments
-- approved this month, so that the treasurer's monthly income and recent payments have rows of
-- their own. Fixed ids, dated from the first run and only added when missing.

insert into public.finance_ledger_entries (id, association_id, entry_type, direction, amount,
                                           currency, description, status, occurred_at,
                                           created_by)
select ('d0000000-0000-4000-8000-0000000d2a' || l.k || m.back)::uuid,
       'd0000000-0000-4000-8000-000000000001', l.type, l.direction,
       (array[l.a0, l.a1, l.a2, l.a3, l.a4, l.a5, l.a6])[m.back + 1], 'USD', l.description,
       'posted',
       least(date_trunc('month', now()) - make_interval(months => m.back)
               + interval '9 days 12 hours',
             now() - interval '2 hours'),
       'd0000000-0000-4000-8000-000000000102'
from (values
  ('1', 'net_income', 'credit', 'Member dues received', 495, 540, 610, 460, 515, 380, 420),
  ('2', 'approved_offline_income', 'credit', 'Offline income approved',
   130, 240, 180, 120, 210, 90, 150),
  ('3', 'approved_expense', 'debit', 'Expense approved', 240, 220, 280, 350, 190, 310, 260)
) as l(k, type, direction, description, a0, a1, a2, a3, a4, a5, a6)
cross join generate_series(0, 6) as m(back)
on conflict do nothing;

insert into public.member_payments (id, association_id, member_id, payment_number,
                                    gateway_provider, payment_method, status, gross_amount,
                                    platform_fee, gateway_fee, net_amount_to_association,
                                    currency, submitted_at, approved_at, paid_at, reviewer_id,
                                    fee_status, settlement_status)
select p.id::uuid, 'd0000000-0000-4000-8000-000000000001', p.member::uuid, 'x', 'manual',
       p.method, 'approved', p.gross, p.fee, 0, p.gross - p.fee, 'USD',
       greatest(date_trunc('month', now()), now() - p.ago - interval '1 hour'),
       greatest(date_trunc('month', now()), now() - p.ago),
       greatest(date_trunc('month', now()), now() - p.ago),
       'd0000000-0000-4000-8000-000000000102', 'accrued', 'not_applicable'
from (values
  ('d0000000-0000-4000-8000-0000000d2b01', 'd0000000-0000-4000-8000-000000000104', 'cash', 40,
   0.6, interval '4 hours'),
  ('d0000000-0000-4000-8000-0000000d2b02', 'd0000000-0000-4000-8000-000000000106',
   'bank_transfer', 25, 0.38, interval '6 hours')
) as p(id, member, method, gross, fee, ago)
on conflict do nothing;
