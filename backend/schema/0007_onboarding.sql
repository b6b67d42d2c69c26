-- Onboarding: the plans and each association's subscription, the welcome survey's answers, the
-- membership row made from a sign-up, and the registration record that decides whether a
-- sign-up may become an association's first administrator.

-- Plans ----------------------------------------------------------------------------------------

create table public.plans (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  display_name text,
  tier integer not null,
  member_limit integer not null,
  price numeric(10,2) default 0,
  price_yearly numeric(10,2) default 0,
  price_display text,
  features jsonb not null default '[]',
  is_active boolean not null default true,
  stripe_product_id text,
  stripe_price_id_monthly text,
  stripe_price_id_yearly text,
  created_at timestamptz not null default now(),
  updated_at timestamptz default now(),
  constraint plans_name_key unique (name),
  constraint plans_features_array check (jsonb_typeof(features) = 'array')
);

create trigger plans_20_updated_at before update on public.plans
  for each row execute function kelmar.touch_updated_at();

-- Every backend needs the free plan (registration subscribes to it); the other three are the
-- platform's standing offer. 999999 members means unlimited.
insert into public.plans (name, display_name, tier, member_limit, price, price_yearly,
                          price_display, features)
values
  ('free', 'Free', 0, 50, 0, 0, 'Free',
   '["Up to 50 members", "Member directory", "Meetings", "Documents", "Support"]'),
  ('basic', 'Basic', 1, 150, 9, 7.5, '$9/month',
   '["Up to 150 members", "Dues and payments", "Announcements", "Projects", "Financial reports"]'),
  ('standard', 'Standard', 2, 500, 29, 19.92, '$29/month',
   '["Up to 500 members", "Everything in Basic", "Leadership roles", "Expense tracking", "Priority support"]'),
  ('premium', 'Premium', 3, 999999, 59, 49.92, '$59/month',
   '["Unlimited members", "Everything in Standard", "Live meetings", "Elections and voting", "Automation"]')
on conflict (name) do nothing;

-- Everyone may see the offer (the landing and registration pages show it); only the platform's
-- plan management changes it.
create policy plans_select_all on public.plans for select to anon, authenticated using (true);
revoke insert, update, delete on public.plans from anon, authenticated;

-- Subscriptions --------------------------------------------------------------------------------

create table public.subscriptions (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  plan_id uuid not null,
  plan text, -- legacy plan-name text some readers still select; never written
  status text default 'active',
  billing_interval text default 'monthly',
  current_period_starts_at timestamptz,
  current_period_ends_at timestamptz,
  payment_provider text,
  gateway_metadata jsonb not null default '{}',
  trial_ends_at timestamptz,
  cancelled_at timestamptz,
  member_limit integer,
  features_snapshot jsonb not null default '[]',
  created_at timestamptz not null default now(),
  updated_at timestamptz default now(),
  -- One subscription per association: every reader expects at most one row.
  constraint subscriptions_association_id_key unique (association_id),
  constraint subscriptions_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint subscriptions_plan_id_fkey foreign key (plan_id) references public.plans (id)
);
create index subscriptions_plan_id_idx on public.subscriptions (plan_id);

-- A new subscription carries its plan's limit and features unless the writer gave them, since
-- the member-limit checks fail on a subscription without a limit.
create or replace function kelmar.subscriptions_fill_from_plan() returns trigger
language plpgsql set search_path = '' as $$
begin
  select coalesce(new.member_limit, p.member_limit),
         case when new.features_snapshot is null or new.features_snapshot = '[]'::jsonb
              then p.features else new.features_snapshot end
    into new.member_limit, new.features_snapshot
    from public.plans p where p.id = new.plan_id;
  return new;
end
$$;

create trigger subscriptions_10_plan before insert on public.subscriptions
  for each row execute function kelmar.subscriptions_fill_from_plan();
create trigger subscriptions_20_updated_at before update on public.subscriptions
  for each row execute function kelmar.touch_updated_at();

-- Entitlements are read by every role of the association (an inactive association's
-- administrator included, for the recovery center); staff read all. Writes are the server's.
create policy subscriptions_select_association on public.subscriptions for select
  to authenticated using (association_id = (select kelmar.my_association_id()));
create policy subscriptions_select_staff on public.subscriptions for select
  to authenticated using ((select kelmar.is_staff()));
revoke all on public.subscriptions from anon;
revoke insert, update, delete on public.subscriptions from authenticated;

-- Welcome survey -------------------------------------------------------------------------------

-- No unique key per question: a submission whose follow-up failed is sent again as five new rows.
create table public.survey_responses (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null,
  association_id uuid,
  question_number integer not null,
  question_text text,
  answer text,
  created_at timestamptz not null default now(),
  constraint survey_responses_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint survey_responses_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint survey_responses_question_number_check check (question_number between 1 and 5)
);
create index survey_responses_user_id_idx on public.survey_responses (user_id);

-- Users write their own answers, under their own association, and read them back; staff read all.
create policy survey_responses_insert_own on public.survey_responses for insert
  to authenticated
  with check (user_id = (select auth.uid())
              and association_id is not distinct from (select kelmar.my_association_id()));
create policy survey_responses_select_own on public.survey_responses for select
  to authenticated using (user_id = (select auth.uid()));
create policy survey_responses_select_staff on public.survey_responses for select
  to authenticated using ((select kelmar.is_staff()));
revoke all on public.survey_responses from anon;
revoke update, delete on public.survey_responses from authenticated;

-- Registrations --------------------------------------------------------------------------------

-- One row per association made by the registration function: where the request came from (the
-- per-address limit counts these) and which sign-up became its first administrator. Private to
-- the server: no request role can read or change it.
create table kelmar.association_registrations (
  association_id uuid primary key
    references public.associations (id) on delete cascade,
  client_address text not null,
  created_at timestamptz not null default now(),
  claimed_by uuid references auth.users (id) on delete set null,
  claimed_at timestamptz,
  notified_at timestamptz
);
create index association_registrations_address_idx
  on kelmar.association_registrations (client_address, created_at);

-- How long after its registration an association still accepts its first administrator's
-- sign-up (the form signs up right after the registration call).
create or replace function kelmar.registration_claim_window() returns interval
language sql immutable set search_path = '' as $$
  select interval '30 minutes'
$$;

-- The registration function's three steps in one transaction: the association, the free plan,
-- the subscription; plus its registration record. Refuses once `p_client_address` has made
-- `p_max_per_address` associations within `p_window`. Returns the association row as JSON.
create or replace function kelmar.register_association(
  p_name text, p_type text, p_establishment_date timestamptz, p_phone text, p_state text,
  p_country text, p_currency text, p_client_address text, p_max_per_address integer,
  p_window interval) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  assoc public.associations;
  free_plan uuid;
begin
  perform pg_advisory_xact_lock(hashtext('kelmar.registrations'), hashtext(p_client_address));
  if (select count(*) from kelmar.association_registrations r
      where r.client_address = p_client_address and r.created_at > now() - p_window)
     >= p_max_per_address then
    raise exception 'too many registrations from this address' using errcode = 'P0429';
  end if;

  -- Associations whose administrator never signed up can no longer get one; they go after a day.
  delete from public.associations a
  using kelmar.association_registrations r
  where r.association_id = a.id and r.claimed_by is null
    and r.created_at < now() - interval '1 day'
    and not exists (select 1 from public.users u where u.association_id = a.id);

  insert into public.associations (name, type, establishment_date, phone, state, country, currency)
  values (p_name, p_type, p_establishment_date, p_phone, p_state, p_country, p_currency)
  returning * into assoc;

  select p.id into strict free_plan from public.plans p where p.name = 'free';

  insert into public.subscriptions (association_id, plan_id, status, trial_ends_at, cancelled_at)
  values (assoc.id, free_plan, 'active', null, null);

  insert into kelmar.association_registrations (association_id, client_address)
  values (assoc.id, p_client_address);
  return to_jsonb(assoc);
end
$$;

-- The platform notice of a registration goes out once, after its administrator signed up, and
-- only shortly after the registration. Returns the association and its administrator, or no
-- row when there is nothing (more) to notify.
create or replace function kelmar.take_registration_notice(p_association_id uuid)
returns table (association_name text, association_type text, association_phone text,
               state text, country text, currency text, establishment_year integer,
               admin_first_name text, admin_last_name text, admin_email text, admin_phone text,
               registered_at timestamptz)
language plpgsql security definer set search_path = '' as $$
begin
  return query
  with taken as (
    update kelmar.association_registrations r set notified_at = now()
    where r.association_id = p_association_id and r.notified_at is null
      and r.claimed_by is not null
      and r.created_at > now() - kelmar.registration_claim_window()
    returning r.association_id, r.claimed_by, r.created_at)
  select a.name, a.type, a.phone, a.state, a.country, a.currency,
         extract(year from a.establishment_date)::integer,
         u.first_name, u.last_name, u.email, u.phone, t.created_at
  from taken t
  join public.associations a on a.id = t.association_id
  left join public.users u on u.id = t.claimed_by;
end
$$;

-- Sign-up: the membership row --------------------------------------------------------------------

-- A text that is a uuid, else null (metadata is whatever the sign-up sent).
create or replace function kelmar.try_uuid(v jsonb) returns uuid
language sql immutable set search_path = '' as $$
  select case when jsonb_typeof(v) = 'string'
                   and (v #>> '{}') ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              then (v #>> '{}')::uuid end
$$;

-- A short display text from metadata, else null.
create or replace function kelmar.meta_text(v jsonb, max_len integer) returns text
language sql immutable set search_path = '' as $$
  select case when jsonb_typeof(v) = 'string' then left(v #>> '{}', max_len) end
$$;

-- Every new login account gets its `users` row. The user metadata of a sign-up is the visitor's
-- own word, so it grants nothing beyond what the registration entitles: the role "assoc_admin"
-- with an `association_id` only for an association the registration function made within the
-- claim window and that has no administrator yet (its registration record is claimed once).
-- Everything else gets a plain row without an association. Accounts made by server functions
-- may carry `association_id` and `role_slug` in their app metadata, which only the service role
-- can write. Platform roles are never granted here: staff rows come from the staff management.
create or replace function kelmar.users_from_signup() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  meta jsonb := coalesce(new.raw_user_meta_data, '{}');
  app jsonb := coalesce(new.raw_app_meta_data, '{}');
  wanted_role text := kelmar.norm_role(kelmar.meta_text(meta -> 'role_slug', 100));
  wanted_association uuid := kelmar.try_uuid(meta -> 'association_id');
  granted_role text := 'member';
  granted_association uuid;
begin
  if kelmar.try_uuid(app -> 'association_id') is not null then
    select a.id into granted_association from public.associations a
    where a.id = kelmar.try_uuid(app -> 'association_id');
    if granted_association is not null then
      granted_role := coalesce(nullif(kelmar.norm_role(kelmar.meta_text(app -> 'role_slug', 100)),
                                      'super_admin'), 'member');
    end if;
  elsif wanted_role = 'assoc_admin' and wanted_association is not null then
    -- The row lock on the registration record makes concurrent claims of one association
    -- queue up; only the first finds it unclaimed.
    update kelmar.association_registrations r
       set claimed_by = new.id, claimed_at = now()
     where r.association_id = wanted_association
       and r.claimed_by is null
       and r.created_at > now() - kelmar.registration_claim_window()
       and not exists (select 1 from public.users u
                       where u.association_id = wanted_association
                         and kelmar.norm_role(u.role_slug) = 'assoc_admin')
    returning r.association_id into granted_association;
    if granted_association is not null then
      granted_role := 'assoc_admin';
    end if;
  end if;

  insert into public.users (id, association_id, email, first_name, last_name, phone, role_slug,
                            is_email_verified)
  values (new.id, granted_association, lower(new.email),
          kelmar.meta_text(meta -> 'first_name', 100), kelmar.meta_text(meta -> 'last_name', 100),
          kelmar.meta_text(meta -> 'phone', 40), granted_role, new.email_confirmed_at is not null)
  on conflict do nothing;
  return null;
end
$$;

create trigger auth_users_10_public_user after insert on auth.users
  for each row execute function kelmar.users_from_signup();

-- A confirmed login address marks the membership row verified.
create or replace function kelmar.users_email_confirmed() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.users u set is_email_verified = true
  where u.id = new.id and u.is_email_verified is not true;
  return null;
end
$$;

create trigger auth_users_20_email_confirmed after update of email_confirmed_at on auth.users
  for each row when (old.email_confirmed_at is null and new.email_confirmed_at is not null)
  execute function kelmar.users_email_confirmed();

-- Platform staff have no membership row (the first-screen resolution sends a user without one to
-- the staff check); drop the plain row the account got at its creation.
create or replace function kelmar.super_admins_drop_plain_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  delete from public.users u where u.id = new.auth_user_id and u.association_id is null;
  return null;
end
$$;

create trigger super_admins_10_drop_plain_user after insert on public.super_admins
  for each row execute function kelmar.super_admins_drop_plain_user();

-- The registration form's address check ----------------------------------------------------------

-- Whether an address already belongs to a member of an association. Callable without a session;
-- it answers nothing but true or false.
create or replace function public.check_email_exists(p_email text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.users u
                 where lower(u.email) = lower(btrim(coalesce(p_email, '')))
                   and u.association_id is not null)
$$;

revoke execute on function public.check_email_exists(text) from public;
grant execute on function public.check_email_exists(text) to anon, authenticated, service_role;

revoke execute on function kelmar.register_association(text, text, timestamptz, text, text, text,
  text, text, integer, interval) from public, anon, authenticated;
revoke execute on function kelmar.take_registration_notice(uuid) from public, anon, authenticated;
grant execute on function kelmar.register_association(text, text, timestamptz, text, text, text,
  text, text, integer, interval) to service_role;
grant execute on function kelmar.take_registration_notice(uuid) to service_role;
grant execute on function kelmar.registration_claim_window(), kelmar.try_uuid(jsonb),
  kelmar.meta_text(jsonb, integer) to anon, authenticated, service_role;

do $$
begin
  if exists (select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
             where n.nspname = 'kelmar_meta' and p.proname = 'enable_realtime') then
    execute 'select kelmar_meta.enable_realtime(''public.plans''::regclass)';
    execute 'select kelmar_meta.enable_realtime(''public.subscriptions''::regclass)';
  end if;
end
$$;
