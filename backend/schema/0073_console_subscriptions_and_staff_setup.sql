-- Console subscriptions and staff set-up.
--
-- A subscription keeps the price it was bought at: a later change of its plan's price is for new
-- subscriptions and does not reach existing subscribers (their cards or the platform's monthly
-- value). `purchase_price` is the plan's monthly price and `purchase_price_yearly` its
-- monthly-equivalent yearly rate, both in USD, as they stood when the subscription was taken
-- out; they are set again when the subscription moves to another plan or interval, or becomes
-- active again. Written by the server only, like the rest of the row.

alter table public.subscriptions
  add column purchase_price numeric,
  add column purchase_price_yearly numeric;

create or replace function kelmar.subscriptions_fix_purchase_price() returns trigger
language plpgsql set search_path = '' as $$
begin
  if tg_op = 'UPDATE'
     and new.plan_id is not distinct from old.plan_id
     and new.billing_interval is not distinct from old.billing_interval
     and not (lower(coalesce(old.status, '')) <> 'active'
              and lower(coalesce(new.status, '')) = 'active') then
    -- Nothing was bought: the price stays what it was.
    new.purchase_price := old.purchase_price;
    new.purchase_price_yearly := old.purchase_price_yearly;
    return new;
  end if;
  select p.price, p.price_yearly
    into new.purchase_price, new.purchase_price_yearly
    from public.plans p where p.id = new.plan_id;
  return new;
end
$$;

create trigger subscriptions_15_purchase_price before insert or update on public.subscriptions
  for each row execute function kelmar.subscriptions_fix_purchase_price();

-- Existing subscriptions were bought at the prices that stand today. Filling them in is not a
-- change of the subscription: its `updated_at` stays.
alter table public.subscriptions disable trigger subscriptions_20_updated_at;
update public.subscriptions s
   set purchase_price = p.price, purchase_price_yearly = p.price_yearly
  from public.plans p
 where p.id = s.plan_id and s.purchase_price is null;
alter table public.subscriptions enable trigger subscriptions_20_updated_at;

-- A staff login that gets a password (through the mailed link on the web site or in the app,
-- or later a reset) has finished its set-up: the invitation is no longer open. The app's own
-- stamps did this only when the password was set in the app.
create or replace function kelmar.super_admins_password_set() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.super_admins s
     set must_change_password = false, password_changed_at = now()
   where s.auth_user_id = new.id;
  return null;
end
$$;

create trigger auth_users_30_staff_password_set after update of encrypted_password on auth.users
  for each row when (new.encrypted_password is not null
                     and new.encrypted_password is distinct from old.encrypted_password)
  execute function kelmar.super_admins_password_set();
