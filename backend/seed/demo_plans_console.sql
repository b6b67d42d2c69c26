-- The console's plans and platform finance: the membership seed's associations spread over every
-- plan (Harbourview and Northfield stay on Free, Riverside Runners keeps its Free row), monthly
-- and yearly, with one active, cancelled or past-due subscription each; an administrator for
-- each, some with newsletter consent; approved, initiated and pending payments in NGN, GBP and
-- USD; and payout accounts with and without payouts. Run again, it adds nothing.
do $$
declare
  pw text := current_setting('kelmar.demo_password');
  r record;
begin
  for r in
    select * from (values
      ('d0000000-0000-4000-8000-0000000e5a03'::uuid, 'd0000000-0000-4000-8000-000000000003'::uuid,
       'adaeze@plans.demo.kelmar.test', 'Adaeze', 'Okafor', true, true, 'standard', 'active',
       'monthly'),
      ('d0000000-0000-4000-8000-0000000e5a04'::uuid, 'd0000000-0000-4000-8000-000000000004'::uuid,
       'kwame@plans.demo.kelmar.test', 'Kwame', 'Boateng', false, true, 'basic', 'active',
       'yearly'),
      ('d0000000-0000-4000-8000-0000000e5a06'::uuid, 'd0000000-0000-4000-8000-000000000006'::uuid,
       'jonas@plans.demo.kelmar.test', 'Jonas', 'Weber', true, false, 'premium', 'active',
       'yearly'),
      ('d0000000-0000-4000-8000-0000000e5a07'::uuid, 'd0000000-0000-4000-8000-000000000007'::uuid,
       'wanjiru@plans.demo.kelmar.test', 'Wanjiru', 'Kamau', true, true, 'standard', 'cancelled',
       'yearly'),
      ('d0000000-0000-4000-8000-0000000e5a08'::uuid, 'd0000000-0000-4000-8000-000000000008'::uuid,
       'priya@plans.demo.kelmar.test', 'Priya', 'Shah', false, true, 'basic', 'past_due',
       'monthly'),
      ('d0000000-0000-4000-8000-0000000e5a09'::uuid, 'd0000000-0000-4000-8000-000000000009'::uuid,
       'lucia@plans.demo.kelmar.test', 'Lucia', 'Quispe', false, true, 'premium', 'active',
       'monthly'),
      ('d0000000-0000-4000-8000-0000000e5a0a'::uuid, 'd0000000-0000-4000-8000-00000000000a'::uuid,
       'grace@plans.demo.kelmar.test', 'Grace', 'Nguyen', true, true, 'standard', 'active',
       'monthly'),
      ('d0000000-0000-4000-8000-0000000e5a0b'::uuid, 'd0000000-0000-4000-8000-00000000000b'::uuid,
       'moses@plans.demo.kelmar.test', 'Moses', 'Okello', false, true, 'basic', 'active',
       'monthly'),
      ('d0000000-0000-4000-8000-0000000e5a0c'::uuid, 'd0000000-0000-4000-8000-00000000000c'::uuid,
       'aino@plans.demo.kelmar.test', 'Aino', 'Virtanen', true, true, 'free', 'active', 'monthly')
    ) as t(id, association_id, email, first_name, last_name, newsletter, email_notices, plan,
           status, billing_interval)
  loop
    if not exists (select 1 from auth.users a where a.id = r.id or lower(a.email) = r.email) then
      insert into auth.users (id, email, encrypted_password, email_confirmed_at,
                              raw_user_meta_data)
      values (r.id, r.email, extensions.crypt(pw, extensions.gen_salt('bf', 10)), now(),
              jsonb_build_object('first_name', r.first_name, 'last_name', r.last_name));
      insert into public.users (id, association_id, first_name, last_name, email, role_slug,
                                is_active, status, is_email_verified, survey_completed,
                                newsletter_updates, email_notifications)
      values (r.id, r.association_id, r.first_name, r.last_name, r.email, 'assoc_admin', true,
              'active', true, true, r.newsletter, r.email_notices)
      -- The sign-up trigger has already made a plain row for the login.
      on conflict (id) do update
        set association_id = excluded.association_id, role_slug = excluded.role_slug,
            first_name = excluded.first_name, last_name = excluded.last_name,
            is_active = true, status = 'active', survey_completed = true,
            newsletter_updates = excluded.newsletter_updates,
            email_notifications = excluded.email_notifications;
    end if;
    insert into public.subscriptions (association_id, plan_id, status, billing_interval,
                                      payment_provider, current_period_starts_at,
                                      current_period_ends_at, cancelled_at)
    select r.association_id, p.id, r.status, r.billing_interval,
           case when r.plan = 'free' then 'Kelmar' else 'stripe' end, now() - interval '20 days',
           now() + case when r.billing_interval = 'yearly' then interval '345 days'
                        else interval '10 days' end,
           case when r.status = 'cancelled' then now() - interval '3 days' end
      from public.plans p where p.name = r.plan
    on conflict (association_id) do nothing;
  end loop;
end
$$;

insert into public.member_payments (id, association_id, member_id, payment_number,
                                    gateway_provider, payment_method, status, gross_amount,
                                    platform_fee, gateway_fee, net_amount_to_association,
                                    currency, submitted_at, approved_at, paid_at, fee_status,
                                    settlement_status)
select p.id::uuid, p.association_id::uuid, p.member_id::uuid, p.number, 'manual', p.method,
       p.status, p.gross, p.fee, p.gateway, p.gross - p.fee - p.gateway, p.currency,
       now() - p.ago, case when p.status = 'approved' then now() - p.ago + interval '2 hours' end,
       case when p.status = 'approved' then now() - p.ago + interval '2 hours' end, 'accrued',
       'not_applicable'
from (values
  ('d0000000-0000-4000-8000-0000000e5c01', 'd0000000-0000-4000-8000-000000000003',
   'd0000000-0000-4000-8000-0000000e5a03', 'PMT-2026-905001', 'bank_transfer', 'approved',
   25000.00, 500.00, 0.00, 'NGN', interval '6 days'),
  ('d0000000-0000-4000-8000-0000000e5c02', 'd0000000-0000-4000-8000-000000000003',
   'd0000000-0000-4000-8000-0000000e5a03', 'PMT-2026-905002', 'online_payment', 'approved',
   15000.00, 300.00, 225.00, 'NGN', interval '3 days'),
  ('d0000000-0000-4000-8000-0000000e5c03', 'd0000000-0000-4000-8000-000000000003',
   'd0000000-0000-4000-8000-0000000e5a03', 'PMT-2026-905003', 'bank_transfer',
   'pending_confirmation', 10000.00, 200.00, 0.00, 'NGN', interval '1 day'),
  ('d0000000-0000-4000-8000-0000000e5c04', 'd0000000-0000-4000-8000-000000000006',
   'd0000000-0000-4000-8000-0000000e5a06', 'PMT-2026-905004', 'online_payment', 'approved',
   120.00, 2.40, 1.80, 'GBP', interval '5 days'),
  ('d0000000-0000-4000-8000-0000000e5c05', 'd0000000-0000-4000-8000-000000000004',
   'd0000000-0000-4000-8000-0000000e5a04', 'PMT-2026-905005', 'cash', 'approved', 80.00, 1.60,
   0.00, 'GBP', interval '4 days'),
  ('d0000000-0000-4000-8000-0000000e5c06', 'd0000000-0000-4000-8000-00000000000a',
   'd0000000-0000-4000-8000-0000000e5a0a', 'PMT-2026-905006', 'online_payment', 'approved',
   250.00, 5.00, 7.55, 'USD', interval '2 days'),
  ('d0000000-0000-4000-8000-0000000e5c07', 'd0000000-0000-4000-8000-00000000000b',
   'd0000000-0000-4000-8000-0000000e5a0b', 'PMT-2026-905007', 'online_payment', 'initiated',
   40.00, 0.80, 0.00, 'USD', interval '20 hours')
) as p(id, association_id, member_id, number, method, status, gross, fee, gateway, currency, ago)
on conflict do nothing;

insert into public.association_payment_accounts
  (association_id, stripe_account_id, account_type, charges_enabled, payouts_enabled,
   details_submitted, onboarding_status, country, default_currency)
values
  ('d0000000-0000-4000-8000-000000000003', 'acct_demoLagosTech01', 'express', true, true, true,
   'complete', 'NG', 'ngn'),
  ('d0000000-0000-4000-8000-000000000006', 'acct_demoLakeside01', 'express', true, false, true,
   'action_required', 'DE', 'eur')
on conflict (association_id) do nothing;
