-- Demo payout account: the first association's Stripe Connect account as the server records it
-- once onboarding is complete, so that the treasurer's payment methods tab shows a connected
-- account and members can pay online. The second association stays without one.
insert into public.association_payment_accounts
  (association_id, stripe_account_id, account_type, charges_enabled, payouts_enabled,
   details_submitted, onboarding_status, requirements_currently_due, country, default_currency,
   account_email)
values
  ('d0000000-0000-4000-8000-000000000001', 'acct_demoHarbourClub01', 'express', true, true, true,
   'complete', '[]', 'US', 'usd', 'treasurer@demo.kelmar.test')
on conflict (association_id) do nothing;
