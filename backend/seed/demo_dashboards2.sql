-- What the finance cards of the dashboards chart for Harbourview: an approved expense and an
-- approved offline income in each of the seven months ending with this one, recorded by the
-- treasurer and approved by the administrator (demo_governance.sql posts them as their approval
-- does). The monthly net income is that of the member payments the finance, projects and reports
-- seeds make (demo_reports_books.sql posts them). Fixed ids, dated from the first run and only
-- added when missing.

drop table if exists dashboards_months;
create temporary table dashboards_months on commit drop as
select m.back,
       least(date_trunc('month', now()) - make_interval(months => m.back)
               + interval '9 days 12 hours',
             now() - interval '2 hours') as at,
       (array[240, 220, 280, 350, 190, 310, 260])[m.back + 1] as spent,
       (array[130, 240, 180, 120, 210, 90, 150])[m.back + 1] as received,
       t.id as treasurer, t.first_name || ' ' || t.last_name as treasurer_name,
       r.id as reviewer, r.first_name || ' ' || r.last_name as reviewer_name
from generate_series(0, 6) as m(back)
join public.users t on t.id = 'd0000000-0000-4000-8000-000000000102'
join public.users r on r.id = 'd0000000-0000-4000-8000-000000000101';

insert into public.expenses (id, association_id, title, category, amount, currency, expense_date,
                             vendor_name, payment_method, status, created_by, created_by_name,
                             reviewed_by, reviewed_by_name, reviewed_at, created_at)
select ('d0000000-0000-4000-8000-0000000d2c0' || m.back)::uuid,
       'd0000000-0000-4000-8000-000000000001',
       (array['Hall utilities', 'Event supplies', 'Grounds upkeep'])[m.back % 3 + 1],
       (array['operations', 'events', 'maintenance'])[m.back % 3 + 1], m.spent, 'USD',
       m.at - interval '1 day',
       (array['Harbour Power', 'Party Depot', 'Green Thumb Co'])[m.back % 3 + 1],
       'bank transfer', 'approved', m.treasurer, m.treasurer_name, m.reviewer, m.reviewer_name,
       m.at, m.at - interval '1 day'
from dashboards_months m
on conflict do nothing;

insert into public.offline_payments (id, association_id, title, category, source_name, amount,
                                     currency, payment_method, payment_date, status,
                                     created_by, created_by_name, reviewed_by, reviewed_by_name,
                                     reviewed_at, created_at)
select ('d0000000-0000-4000-8000-0000000d2d0' || m.back)::uuid,
       'd0000000-0000-4000-8000-000000000001',
       (array['Hall hire', 'Raffle', 'Sponsorship'])[m.back % 3 + 1],
       (array['rental', 'fundraiser', 'sponsorship'])[m.back % 3 + 1],
       (array['Neighbours', 'Members', 'Bayside Hardware'])[m.back % 3 + 1], m.received, 'USD',
       'cash', m.at - interval '1 day', 'approved', m.treasurer, m.treasurer_name, m.reviewer,
       m.reviewer_name, m.at, m.at - interval '1 day'
from dashboards_months m
on conflict do nothing;
