-- The console's association oversight: Northfield under compliance review after two staff
-- actions by staff@, and an open compliance flag on Harbourview. Run again, it adds nothing.
do $$
declare
  v_staff uuid := (select s.id from public.super_admins s
                    where s.auth_user_id = 'd0000000-0000-4000-8000-000000000901'::uuid);
  v_northfield uuid := 'd0000000-0000-4000-8000-000000000002';
  v_harbourview uuid := 'd0000000-0000-4000-8000-000000000001';
begin
  if exists (select 1 from public.super_admin_association_actions
              where association_id = v_northfield) then
    return;
  end if;
  insert into public.super_admin_association_actions
    (association_id, actor_super_admin_id, action, previous_state, new_state, reason, severity,
     created_at)
  values
    (v_northfield, v_staff, 'association_flagged',
     '{"status": "active", "platform_status": "active", "is_active": true}',
     '{"platform_status": "flagged"}', 'Annual filing overdue by three months.', 'warning',
     now() - interval '9 days'),
    (v_northfield, v_staff, 'association_compliance_review',
     '{"status": "active", "platform_status": "flagged", "is_active": true}',
     '{"platform_status": "compliance_review"}', 'Filing received; accounts under review.',
     'warning', now() - interval '2 days');
  update public.associations
     set platform_status = 'compliance_review', flagged_at = now() - interval '2 days',
         last_super_admin_action_at = now() - interval '2 days',
         platform_review_reason = 'Filing received; accounts under review.'
   where id = v_northfield;
  insert into public.super_admin_association_flags
    (association_id, created_by_super_admin_id, summary, created_at)
  values (v_harbourview, v_staff, 'Several refunds requested for the same dues period.',
          now() - interval '4 days');
end
$$;

-- "Test Free Society": a Free association with two members that staff may delete for good, with
-- a payout account still in onboarding (Harbourview's is complete). Northfield gets a paid-in
-- dues payment, offline income and an expense, so that each association's balance differs.
do $$
declare
  pw text := current_setting('kelmar.demo_password');
  v_free uuid := 'd0000000-0000-4000-8000-000000000044';
  v_northfield uuid := 'd0000000-0000-4000-8000-000000000002';
  u record;
begin
  insert into public.associations (id, name, type, slug, state, country, currency, status,
                                   open_for_registration, timezone)
  values (v_free, 'Test Free Society', 'Community Group', 'test-free-society', 'Oregon',
          'United States', 'USD', 'active', false, 'America/Los_Angeles')
  on conflict do nothing;
  for u in
    select * from (values
      ('d0000000-0000-4000-8000-000000004401'::uuid, 'free-admin@free.kelmar.test', 'Faye',
       'Morgan', 'assoc_admin'),
      ('d0000000-0000-4000-8000-000000004402'::uuid, 'free-member@free.kelmar.test', 'Eli',
       'Brooks', 'member')
    ) as t(id, email, first_name, last_name, role_slug)
  loop
    continue when exists (select 1 from auth.users a where a.id = u.id or lower(a.email) = u.email);
    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (u.id, u.email, extensions.crypt(pw, extensions.gen_salt('bf', 10)), now(),
            jsonb_build_object('first_name', u.first_name, 'last_name', u.last_name));
    insert into public.users (id, association_id, first_name, last_name, email, country,
                              role_slug, is_active, status, is_email_verified, survey_completed)
    values (u.id, v_free, u.first_name, u.last_name, u.email, 'United States', u.role_slug, true,
            'active', true, true)
    on conflict (id) do update
      set association_id = excluded.association_id, role_slug = excluded.role_slug,
          is_active = true, status = 'active';
  end loop;

  insert into public.association_payment_accounts
    (association_id, stripe_account_id, account_type, charges_enabled, payouts_enabled,
     details_submitted, onboarding_status, requirements_currently_due, country, default_currency,
     account_email)
  values (v_free, 'acct_demoFreeSociety01', 'express', false, false, true, 'action_required',
          '["external_account"]', 'US', 'usd', 'free-admin@free.kelmar.test')
  on conflict (association_id) do nothing;

  insert into public.offline_payments (id, association_id, title, category, source_name, amount,
                                       currency, payment_method, payment_date, status,
                                       created_by, created_by_name, reviewed_at, created_at)
  values
    ('d0000000-0000-4000-8000-000000443a01', v_free, 'Founding donations', 'donation',
     'Founders', 75, 'USD', 'cash', now() - interval '12 days', 'approved',
     'd0000000-0000-4000-8000-000000004401', 'Faye Morgan', now() - interval '12 days',
     now() - interval '12 days'),
    ('d0000000-0000-4000-8000-000000443a02', v_northfield, 'Reunion ticket sales', 'event',
     'Alumni reunion', 640, 'GBP', 'bank_transfer', now() - interval '15 days', 'approved',
     'd0000000-0000-4000-8000-000000000201', 'Oliver Grant', now() - interval '14 days',
     now() - interval '15 days')
  on conflict do nothing;

  insert into public.expenses (id, association_id, title, category, amount, currency,
                               expense_date, vendor_name, payment_method, status, created_by,
                               created_by_name, reviewed_at, created_at)
  values
    ('d0000000-0000-4000-8000-000000443b01', v_northfield, 'Reunion venue deposit', 'events',
     410.5, 'GBP', now() - interval '10 days', 'Northfield Hall', 'bank transfer', 'approved',
     'd0000000-0000-4000-8000-000000000201', 'Oliver Grant', now() - interval '9 days',
     now() - interval '10 days')
  on conflict do nothing;

  insert into public.member_payments (id, association_id, member_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, submitted_at, approved_at, paid_at, reviewer_id,
                                      fee_status, settlement_status)
  values ('d0000000-0000-4000-8000-000000443c01', v_northfield,
          'd0000000-0000-4000-8000-000000000202', 'NF-2001', 'manual', 'bank_transfer',
          'approved', 30, 0.45, 0, 29.55, 'GBP', now() - interval '8 days',
          now() - interval '7 days', now() - interval '7 days',
          'd0000000-0000-4000-8000-000000000201', 'accrued', 'not_applicable')
  on conflict do nothing;
end
$$;
