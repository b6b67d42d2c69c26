-- Online member payments and the payout account, decided on the server alone.
--
-- The hosted payment pages are local stand-ins reached by a random token bound to one page of
-- one association: an invoice checkout, a payout onboarding or a payout dashboard. A token is
-- valid 30 minutes and used once. Only the server reads or writes the table.

create table kelmar.finance_provider_pages (
  token text primary key check (token ~ '^[0-9a-f]{48}$'),
  kind text not null check (kind in ('checkout', 'onboarding', 'dashboard')),
  association_id uuid not null references public.associations (id) on delete cascade,
  invoice_id uuid references public.member_invoices (id) on delete cascade,
  member_id uuid references public.users (id) on delete cascade,
  amount numeric(14,2),
  currency text,
  created_at timestamptz not null default now(),
  expires_at timestamptz not null default now() + interval '30 minutes',
  used_at timestamptz
);
create index finance_provider_pages_invoice_idx on kelmar.finance_provider_pages (invoice_id);
revoke all on kelmar.finance_provider_pages from public;
grant select, insert, update, delete on kelmar.finance_provider_pages to service_role;

-- `n` (up to 64) random hex digits from the server's strong random source.
create or replace function kelmar.finance_random_hex(n integer) returns text
language sql volatile set search_path = '' as $$
  select left(replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''), n)
$$;

-- The association that `p_user` manages the finance of, or null.
create or replace function kelmar.finance_managed_association(p_user uuid) returns uuid
language sql stable security definer set search_path = '' as $$
  select u.association_id from public.users u
  where u.id = p_user and u.is_active is not false and u.association_id is not null
    and kelmar.norm_role(u.role_slug) in ('assoc_admin', 'treasurer')
$$;

create or replace function kelmar.finance_require_manager(p_user uuid) returns uuid
language plpgsql stable set search_path = '' as $$
declare
  v_association uuid := kelmar.finance_managed_association(p_user);
begin
  if v_association is null then
    raise exception 'Only the association administrator or treasurer can manage this finance '
                    'workflow.' using errcode = 'P0403';
  end if;
  return v_association;
end
$$;

create or replace function kelmar.finance_new_page(p_kind text, p_association uuid,
                                                   p_invoice uuid, p_member uuid,
                                                   p_amount numeric, p_currency text)
returns text
language plpgsql set search_path = '' as $$
declare
  v_token text := kelmar.finance_random_hex(48);
begin
  insert into kelmar.finance_provider_pages (token, kind, association_id, invoice_id, member_id,
                                             amount, currency)
  values (v_token, p_kind, p_association, p_invoice, p_member, p_amount, p_currency);
  return v_token;
end
$$;

-- The payout account row as the client reads it.
create or replace function kelmar.finance_account_json(p_association uuid) returns jsonb
language sql stable set search_path = '' as $$
  select coalesce((select to_jsonb(a) - 'id' from public.association_payment_accounts a
                   where a.association_id = p_association), '{}'::jsonb)
$$;

-- Onboarding: creates the account row (with a made-up provider id) when there is none. A
-- complete account answers its dashboard instead.
create or replace function kelmar.finance_connect_link(p_user uuid) returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_association uuid := kelmar.finance_require_manager(p_user);
  v_account public.association_payment_accounts;
begin
  insert into public.association_payment_accounts (association_id, stripe_account_id,
                                                   onboarding_status)
  values (v_association, 'acct_' || kelmar.finance_random_hex(16), 'pending')
  on conflict (association_id) do update
    set stripe_account_id = coalesce(public.association_payment_accounts.stripe_account_id,
                                     excluded.stripe_account_id),
        updated_at = now()
  returning * into v_account;
  if v_account.payouts_enabled then
    return jsonb_build_object('dashboard', kelmar.finance_new_page('dashboard', v_association,
                                                                   null, null, null, null));
  end if;
  return jsonb_build_object('onboarding', kelmar.finance_new_page('onboarding', v_association,
                                                                  null, null, null, null));
end
$$;

create or replace function kelmar.finance_dashboard_link(p_user uuid) returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_association uuid := kelmar.finance_require_manager(p_user);
begin
  if not exists (select 1 from public.association_payment_accounts a
                 where a.association_id = v_association and a.stripe_account_id is not null) then
    raise exception 'Connect Stripe before opening the payout dashboard.' using errcode = 'P0409';
  end if;
  return jsonb_build_object('dashboard', kelmar.finance_new_page('dashboard', v_association,
                                                                 null, null, null, null));
end
$$;

create or replace function kelmar.finance_sync_account(p_user uuid) returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_association uuid := kelmar.finance_require_manager(p_user);
begin
  update public.association_payment_accounts set updated_at = now()
    where association_id = v_association;
  return jsonb_build_object('account', kelmar.finance_account_json(v_association));
end
$$;

-- An account that took online payments stays: its history refers to it.
create or replace function kelmar.finance_delete_account(p_user uuid) returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_association uuid := kelmar.finance_require_manager(p_user);
begin
  if exists (select 1 from public.member_payments m
             where m.association_id = v_association and m.gateway_provider = 'stripe') then
    return jsonb_build_object('deleted', false, 'details',
                              'This payout account has online payments and cannot be removed.');
  end if;
  delete from public.association_payment_accounts where association_id = v_association;
  delete from kelmar.finance_provider_pages
    where association_id = v_association and kind <> 'checkout';
  return jsonb_build_object('deleted', true);
end
$$;

-- A checkout of the caller's own open invoice. The amount is the server's: the invoice's amount
-- plus its late fee now.
create or replace function kelmar.finance_create_checkout(p_user uuid, p_invoice uuid)
returns jsonb
language plpgsql set search_path = '' as $$
declare
  v_invoice public.member_invoices;
  v_association uuid;
  v_fee numeric := 0;
  v_amount numeric;
begin
  select u.association_id into v_association from public.users u
  where u.id = p_user and u.is_active is not false;
  select * into v_invoice from public.member_invoices i
  where i.id = p_invoice and i.member_id = p_user and i.association_id = v_association;
  if v_invoice.id is null then
    raise exception 'This invoice could not be found.' using errcode = 'P0404';
  end if;
  if v_invoice.status not in ('unpaid', 'overdue', 'rejected') then
    raise exception 'This invoice is not open for payment.' using errcode = 'P0409';
  end if;
  if (v_invoice.contribution_campaign_id is not null
      and not exists (select 1 from public.contribution_campaigns c
                      where c.id = v_invoice.contribution_campaign_id
                        and c.allow_online_payment is not false))
     or not exists (select 1 from public.association_payment_accounts a
                    where a.association_id = v_association and a.charges_enabled) then
    raise exception 'Online payment is not available yet.' using errcode = 'P0409';
  end if;
  if v_invoice.invoice_kind = 'dues' and v_invoice.due_date is not null then
    select kelmar.finance_late_fee(v_invoice.due_date, coalesce(d.grace_period_days, 0), now(),
                                   d.late_fee_amount, kelmar.finance_zone(v_association))
      into v_fee
    from public.dues_rules d where d.id = v_invoice.dues_rule_id;
  end if;
  v_amount := v_invoice.amount + coalesce(v_fee, 0);
  if v_amount <= 0 then
    raise exception 'This invoice has nothing to pay.' using errcode = 'P0409';
  end if;
  return jsonb_build_object('checkout', kelmar.finance_new_page(
    'checkout', v_association, v_invoice.id, p_user, v_amount,
    coalesce(v_invoice.currency, 'USD')));
end
$$;

-- What a hosted page shows: null for an unknown, used or expired token.
create or replace function kelmar.finance_page_view(p_token text, p_kind text) returns jsonb
language sql stable set search_path = '' as $$
  select jsonb_build_object('amount', p.amount, 'currency', p.currency,
                            'invoice_number', i.invoice_number, 'title', i.title,
                            'association', a.name)
  from kelmar.finance_provider_pages p
  join public.associations a on a.id = p.association_id
  left join public.member_invoices i on i.id = p.invoice_id
  where p.token = p_token and p.kind = p_kind and p.used_at is null and p.expires_at > now()
$$;

-- Uses a token once; the association of the page, or null.
create or replace function kelmar.finance_use_page(p_token text, p_kind text)
returns kelmar.finance_provider_pages
language sql set search_path = '' as $$
  update kelmar.finance_provider_pages set used_at = now()
  where token = p_token and kind = p_kind and used_at is null and expires_at > now()
  returning *
$$;

-- "Finish setup" enables charges and payouts; "Finish later" leaves requirements due.
create or replace function kelmar.finance_finish_onboarding(p_token text, p_complete boolean)
returns boolean
language plpgsql set search_path = '' as $$
declare
  v_page kelmar.finance_provider_pages := kelmar.finance_use_page(p_token, 'onboarding');
begin
  if v_page.token is null then
    return false;
  end if;
  update public.association_payment_accounts
    set charges_enabled = p_complete, payouts_enabled = p_complete,
        details_submitted = true,
        onboarding_status = case when p_complete then 'complete' else 'action_required' end,
        requirements_currently_due = case when p_complete then '[]'::jsonb
          else '["external_account", "individual.verification.document"]'::jsonb end,
        requirements_disabled_reason = null,
        country = coalesce(country, 'US'), default_currency = coalesce(default_currency, 'usd'),
        updated_at = now()
    where association_id = v_page.association_id;
  return true;
end
$$;

-- "Pay": in one transaction with using the token, what a manager's approval writes, and the
-- member's notice. A used or expired token writes nothing.
create or replace function kelmar.finance_complete_checkout(p_token text) returns boolean
language plpgsql set search_path = '' as $$
declare
  v_page kelmar.finance_provider_pages := kelmar.finance_use_page(p_token, 'checkout');
  v_invoice public.member_invoices;
  v_fee numeric;
  v_net numeric;
  v_payment uuid;
  v_receipt uuid;
  v_reference text := 'pi_' || kelmar.finance_random_hex(24);
begin
  if v_page.token is null then
    return false;
  end if;
  select * into v_invoice from public.member_invoices i where i.id = v_page.invoice_id for update;
  if v_invoice.status not in ('unpaid', 'overdue', 'rejected') then
    return false;
  end if;
  v_fee := kelmar.finance_platform_fee(v_page.amount);
  v_net := greatest(v_page.amount - v_fee, 0);
  insert into public.member_payments (association_id, member_id, invoice_id, payment_number,
                                      gateway_provider, payment_method, status, gross_amount,
                                      platform_fee, gateway_fee, net_amount_to_association,
                                      currency, approved_at, paid_at, external_reference,
                                      fee_status, settlement_status)
  values (v_page.association_id, v_page.member_id, v_invoice.id, 'PMT', 'stripe',
          'online_payment', 'approved', v_page.amount, v_fee, 0, v_net, v_page.currency, now(),
          now(), v_reference, 'collected', 'not_applicable')
  returning id into v_payment;
  update public.member_invoices
    set status = 'paid', paid_at = now(), payment_method = 'online_payment', updated_at = now()
    where id = v_invoice.id;
  insert into public.payment_receipts (association_id, member_id, invoice_id, payment_id,
                                       receipt_number, amount_paid, platform_fee, gateway_fee,
                                       currency, payment_method, transaction_reference, paid_at)
  values (v_page.association_id, v_page.member_id, v_invoice.id, v_payment, 'RCP', v_page.amount,
          v_fee, 0, v_page.currency, 'online_payment', v_reference, now())
  returning id into v_receipt;
  insert into public.association_platform_fees (association_id, payment_id, invoice_id,
                                                gross_amount, percentage_fee, fixed_fee,
                                                platform_fee, gateway_fee_placeholder,
                                                net_amount_to_association, currency, fee_status,
                                                collected_at)
  values (v_page.association_id, v_payment, v_invoice.id, v_page.amount, v_fee, 0, v_fee, 0,
          v_net, v_page.currency, 'collected', now());
  insert into public.finance_ledger_entries (association_id, invoice_id, payment_id, receipt_id,
                                             entry_type, direction, amount, currency,
                                             description, status, occurred_at, created_by)
  select v_page.association_id, v_invoice.id, v_payment, v_receipt, t.type, t.direction, t.amount,
         v_page.currency, t.description, 'posted', now(), v_page.member_id
  from (values ('income', 'credit', v_page.amount, 'Member payment received'),
               ('platform_fee', 'debit', v_fee, 'Kelmar platform fee accrued'),
               ('net_income', 'credit', v_net, 'Net amount available to association'))
       as t(type, direction, amount, description);
  perform kelmar.finance_notify(
    v_page.member_id, v_page.association_id, 'Payment approved',
    'Your payment has been approved and your receipt is now available.', '/member/finance',
    jsonb_build_object('payment_id', v_payment, 'receipt_id', v_receipt));
  return true;
end
$$;

revoke execute on function kelmar.finance_random_hex(integer), kelmar.finance_managed_association(uuid),
  kelmar.finance_require_manager(uuid),
  kelmar.finance_new_page(text, uuid, uuid, uuid, numeric, text),
  kelmar.finance_account_json(uuid), kelmar.finance_connect_link(uuid),
  kelmar.finance_dashboard_link(uuid), kelmar.finance_sync_account(uuid),
  kelmar.finance_delete_account(uuid), kelmar.finance_create_checkout(uuid, uuid),
  kelmar.finance_page_view(text, text), kelmar.finance_use_page(text, text),
  kelmar.finance_finish_onboarding(text, boolean), kelmar.finance_complete_checkout(text)
  from public;
grant execute on function kelmar.finance_random_hex(integer), kelmar.finance_managed_association(uuid),
  kelmar.finance_require_manager(uuid),
  kelmar.finance_new_page(text, uuid, uuid, uuid, numeric, text),
  kelmar.finance_account_json(uuid), kelmar.finance_connect_link(uuid),
  kelmar.finance_dashboard_link(uuid), kelmar.finance_sync_account(uuid),
  kelmar.finance_delete_account(uuid), kelmar.finance_create_checkout(uuid, uuid),
  kelmar.finance_page_view(text, text), kelmar.finance_use_page(text, text),
  kelmar.finance_finish_onboarding(text, boolean), kelmar.finance_complete_checkout(text)
  to service_role;
grant execute on function kelmar.finance_notify(uuid, uuid, text, text, text, jsonb)
  to service_role;
