-- The console's paid association: Lagos Tech Professionals (from the membership demo rows) on
-- the Standard plan, billed monthly. Harbourview and Northfield stay on the Free plan.
insert into public.subscriptions (id, association_id, plan_id, status, billing_interval,
                                  payment_provider, current_period_starts_at,
                                  current_period_ends_at)
select 'd0000000-0000-4000-8000-000000000a03'::uuid, a.id, p.id, 'active', 'monthly', 'Stripe',
       now() - interval '10 days', now() + interval '20 days'
from public.associations a
cross join public.plans p
where a.id = 'd0000000-0000-4000-8000-000000000003' and p.name = 'standard'
  and not exists (select 1 from public.subscriptions s where s.association_id = a.id)
on conflict do nothing;
