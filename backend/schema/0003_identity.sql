-- Identity: associations, their users and the platform staff, the helper functions every
-- policy of the later features is written in, and the guards that keep each writer to the
-- columns it may change.
--
-- Guards only apply to the request roles (`anon`, `authenticated`). The service role (server
-- functions) and SECURITY DEFINER procedures owned by the migration owner act for the server and
-- do their own checks.

create schema if not exists kelmar;
grant usage on schema kelmar to anon, authenticated, service_role;

-- Tables ---------------------------------------------------------------------------------------

create table public.associations (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  type text not null,
  slug text not null,
  establishment_date timestamptz,
  phone text,
  email text,
  website text,
  state text,
  country text not null default '',
  currency text default 'USD',
  description text,
  mission text,
  vision text,
  assoc_custom_id text,
  open_for_registration boolean default true,
  dues_frequency text default 'monthly',
  date_format text default 'DD/MM/YYYY',
  time_format text default '24h',
  timezone text default 'UTC',
  facebook_url text,
  twitter_url text,
  linkedin_url text,
  instagram_url text,
  banner_url text,
  avatar_url text,
  status text default 'active',
  is_paused boolean not null default false,
  pause_started_at timestamptz,
  pause_delete_after timestamptz,
  is_active boolean not null default true,
  platform_status text default 'active',
  platform_review_reason text,
  last_super_admin_action_at timestamptz,
  suspended_at timestamptz,
  flagged_at timestamptz,
  archived_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz default now(),
  constraint associations_slug_key unique (slug)
);

create table public.users (
  id uuid primary key,
  association_id uuid,
  first_name text,
  last_name text,
  email text not null,
  phone text,
  avatar_url text,
  city text,
  country text,
  country_code text,
  gender text,
  date_of_birth date,
  role_slug text not null default 'member',
  is_active boolean not null default true,
  status text default 'active',
  is_email_verified boolean default false,
  survey_completed boolean default false,
  last_seen timestamptz,
  theme_preference text default 'light',
  language text default 'en',
  email_notifications boolean default true,
  sms_notifications boolean default false,
  app_notifications boolean default true,
  event_reminders boolean default true,
  payment_alerts boolean default true,
  newsletter_updates boolean default false,
  created_at timestamptz default now(),
  updated_at timestamptz,
  constraint users_id_fkey foreign key (id) references auth.users (id) on delete cascade,
  constraint users_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete set null
);
create unique index users_email_key on public.users (lower(email));
create index users_association_id_idx on public.users (association_id);

create table public.super_admins (
  id uuid primary key default gen_random_uuid(),
  auth_user_id uuid not null,
  email text not null,
  first_name text,
  last_name text,
  display_name text,
  phone text,
  job_title text,
  department text,
  avatar_url text,
  access_level text default 'admin',
  is_platform_owner boolean not null default false,
  status text default 'active',
  is_active boolean not null default true,
  created_at timestamptz default now(),
  last_login_at timestamptz,
  password_changed_at timestamptz,
  must_change_password boolean default true,
  constraint super_admins_auth_user_id_key unique (auth_user_id),
  constraint super_admins_auth_user_id_fkey foreign key (auth_user_id)
    references auth.users (id) on delete cascade
);

-- Helper functions for policies ----------------------------------------------------------------
-- Those that read tables run as the owner (row security does not apply to it), so policies on
-- these very tables can call them without recursing.

create or replace function kelmar.norm_role(r text) returns text
language sql immutable set search_path = '' as $$
  select case x
           when '' then 'member'
           when 'association_administrator' then 'assoc_admin'
           when 'association_administration' then 'assoc_admin'
           when 'association_admin' then 'assoc_admin'
           when 'superadmin' then 'super_admin'
           else x
         end
  from (select coalesce(regexp_replace(lower(btrim(r)), '\s+', '_', 'g'), '') as x) s
$$;

create or replace function kelmar.my_association_id() returns uuid
language sql stable security definer set search_path = '' as $$
  select u.association_id from public.users u where u.id = auth.uid()
$$;

create or replace function kelmar.my_role() returns text
language sql stable security definer set search_path = '' as $$
  select kelmar.norm_role(u.role_slug) from public.users u where u.id = auth.uid()
$$;

create or replace function kelmar.is_member_of(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select u.association_id = a and u.is_active is not false
                   from public.users u where u.id = auth.uid()), false)
$$;

create or replace function kelmar.has_role_in(a uuid, roles text[]) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select u.association_id = a and u.is_active is not false
                          and kelmar.norm_role(u.role_slug) = any (roles)
                   from public.users u where u.id = auth.uid()), false)
$$;

create or replace function kelmar.is_assoc_admin(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin'])
$$;

create or replace function kelmar.is_finance_manager(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin', 'treasurer'])
$$;

create or replace function kelmar.is_finance_reader(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin', 'treasurer', 'secretary', 'financial_secretary'])
$$;

create or replace function kelmar.is_governance_user(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin', 'treasurer'])
$$;

create or replace function kelmar.is_staff() returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.super_admins s
                 where s.auth_user_id = auth.uid() and s.is_active
                   and lower(btrim(coalesce(s.status, 'active'))) = 'active')
$$;

create or replace function kelmar.is_staff_owner() returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_staff()
         and exists (select 1 from public.super_admins s
                     where s.auth_user_id = auth.uid() and s.is_platform_owner)
$$;

create or replace function kelmar.is_voting_manager(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin', 'secretary']) or kelmar.is_staff()
$$;

create or replace function kelmar.is_host_role() returns boolean
language sql stable set search_path = '' as $$
  select coalesce(kelmar.my_role() in ('assoc_admin', 'chairperson', 'president', 'secretary',
                                       'treasurer'), false)
$$;

-- Open: neither inactive nor paused. An empty or missing status counts as active; a missing
-- association is not open.
create or replace function kelmar.association_open(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select lower(btrim(coalesce(s.status, ''))) in ('', 'active')
                          and s.is_paused is not true
                   from public.associations s where s.id = a), false)
$$;

create or replace function kelmar.association_paused(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select s.is_paused from public.associations s where s.id = a), false)
$$;

create or replace function kelmar.association_inactive(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select lower(btrim(coalesce(s.status, ''))) = 'inactive'
                   from public.associations s where s.id = a), false)
$$;

-- Whether the login account of `u` has a confirmed e-mail (auth.users is not readable by clients).
create or replace function kelmar.email_confirmed(u uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from auth.users a where a.id = u and a.email_confirmed_at is not null)
$$;

-- True when the statement runs for a client request rather than for the server.
create or replace function kelmar.is_client_request() returns boolean
language sql stable set search_path = '' as $$
  select current_user in ('anon', 'authenticated')
$$;

-- The names of the columns whose values differ between two versions of a row.
create or replace function kelmar.changed_columns(old_row jsonb, new_row jsonb) returns text[]
language sql immutable set search_path = '' as $$
  select coalesce(array_agg(n.key order by n.key), '{}')
  from jsonb_each(new_row) n
  where n.value is distinct from old_row -> n.key
$$;

-- Associations ---------------------------------------------------------------------------------

-- The slug is the backend's: derived from the name at creation, unique, never written by clients.
create or replace function kelmar.associations_set_slug() returns trigger
language plpgsql set search_path = '' as $$
declare
  base text;
  candidate text;
begin
  if new.slug is not null and btrim(new.slug) <> '' then
    return new;
  end if;
  base := btrim(regexp_replace(lower(coalesce(new.name, '')), '[^a-z0-9]+', '-', 'g'), '-');
  if base = '' then
    base := 'association';
  end if;
  base := left(base, 60);
  candidate := base;
  while exists (select 1 from public.associations where slug = candidate) loop
    candidate := base || '-' || substr(md5(random()::text || clock_timestamp()::text), 1, 6);
  end loop;
  new.slug := candidate;
  return new;
end
$$;

create or replace function kelmar.touch_updated_at() returns trigger
language plpgsql set search_path = '' as $$
begin
  new.updated_at := now();
  return new;
end
$$;

create or replace function kelmar.associations_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  changed text[];
  allowed text[] := array['updated_at'];
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if kelmar.is_assoc_admin(old.id) then
    allowed := allowed || array['name', 'type', 'email', 'website', 'phone', 'open_for_registration',
      'dues_frequency', 'assoc_custom_id', 'description', 'mission', 'vision', 'facebook_url',
      'twitter_url', 'linkedin_url', 'instagram_url', 'date_format', 'time_format', 'timezone',
      'banner_url', 'avatar_url'];
  end if;
  if kelmar.is_staff() then
    allowed := allowed || array['platform_status', 'last_super_admin_action_at', 'status',
      'is_active', 'suspended_at', 'flagged_at', 'archived_at', 'platform_review_reason'];
  end if;
  if not changed <@ allowed then
    raise exception 'not allowed to change %', array_to_string(
        array(select c from unnest(changed) c where c <> all (allowed)), ', ')
      using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger associations_10_slug before insert or update of slug on public.associations
  for each row execute function kelmar.associations_set_slug();
create trigger associations_20_updated_at before update on public.associations
  for each row execute function kelmar.touch_updated_at();
create trigger associations_30_guard before update on public.associations
  for each row execute function kelmar.associations_guard();

-- Discovery (join requests, public profiles) shows active associations to everyone. Each
-- association's own users read it whatever its state (the recovery and inactive pages need it).
create policy associations_select_listed on public.associations for select
  to anon, authenticated using (status = 'active');
create policy associations_select_own on public.associations for select
  to authenticated using (id = (select kelmar.my_association_id()));
create policy associations_select_staff on public.associations for select
  to authenticated using ((select kelmar.is_staff()));
create policy associations_update_admin on public.associations for update
  to authenticated using (kelmar.is_assoc_admin(id)) with check (kelmar.is_assoc_admin(id));
create policy associations_update_staff on public.associations for update
  to authenticated using ((select kelmar.is_staff())) with check ((select kelmar.is_staff()));

-- Created and removed by server functions only.
revoke insert, delete on public.associations from anon, authenticated;
revoke update on public.associations from anon;

-- Users ----------------------------------------------------------------------------------------

create or replace function kelmar.users_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  uid uuid := auth.uid();
  changed text[];
  allowed text[] := array['updated_at'];
  by_self boolean := old.id = uid;
  by_admin boolean := old.association_id is not null and kelmar.is_assoc_admin(old.association_id);
  by_staff boolean := kelmar.is_staff();
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if by_self then
    allowed := allowed || array['last_seen', 'theme_preference', 'survey_completed', 'first_name',
      'last_name', 'phone', 'city', 'country', 'country_code', 'avatar_url', 'language',
      'email_notifications', 'sms_notifications', 'app_notifications', 'event_reminders',
      'payment_alerts', 'newsletter_updates', 'date_of_birth', 'gender', 'is_email_verified'];
  end if;
  if by_admin then
    allowed := allowed || array['first_name', 'last_name', 'phone', 'city', 'country',
      'country_code', 'gender', 'status', 'is_active', 'date_of_birth', 'role_slug'];
  end if;
  if by_staff then
    allowed := allowed || array['status', 'is_active', 'is_email_verified'];
  end if;
  if not changed <@ allowed then
    raise exception 'not allowed to change %', array_to_string(
        array(select c from unnest(changed) c where c <> all (allowed)), ', ')
      using errcode = '42501';
  end if;

  -- A member may mark their own e-mail verified only when the login account confirmed it.
  if 'is_email_verified' = any (changed) and new.is_email_verified and not by_staff
     and not kelmar.email_confirmed(old.id) then
    raise exception 'the e-mail address is not confirmed' using errcode = '42501';
  end if;

  if 'role_slug' = any (changed) then
    -- Platform roles are granted by the staff function, never through a membership row.
    if kelmar.norm_role(new.role_slug) = 'super_admin' then
      raise exception 'platform roles cannot be assigned here' using errcode = '42501';
    end if;
  end if;

  -- An association keeps at least one active administrator against its own users' changes.
  if not by_staff and old.association_id is not null
     and kelmar.norm_role(old.role_slug) = 'assoc_admin' and old.is_active is not false
     and (kelmar.norm_role(new.role_slug) <> 'assoc_admin' or new.is_active is false) then
    perform pg_advisory_xact_lock(hashtext('kelmar.assoc_admins'), hashtext(old.association_id::text));
    if not exists (select 1 from public.users u
                   where u.association_id = old.association_id and u.id <> old.id
                     and u.is_active is not false and kelmar.norm_role(u.role_slug) = 'assoc_admin') then
      raise exception 'the association needs at least one active administrator'
        using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

create trigger users_30_guard before update on public.users
  for each row execute function kelmar.users_guard();

create policy users_select_own on public.users for select
  to authenticated using (id = (select auth.uid()));
-- Every user of an association, active or not, sees its members (the inactive page lists the
-- administrators' contacts).
create policy users_select_association on public.users for select
  to authenticated using (association_id = (select kelmar.my_association_id()));
create policy users_select_staff on public.users for select
  to authenticated using ((select kelmar.is_staff()));
-- Anonymous discovery counts members per association; only `id` and `association_id` are granted.
create policy users_select_listed on public.users for select
  to anon using (is_active and kelmar.association_open(association_id));

create policy users_update_own on public.users for update
  to authenticated using (id = (select auth.uid())) with check (id = (select auth.uid()));
create policy users_update_admin on public.users for update
  to authenticated using (kelmar.is_assoc_admin(association_id))
  with check (kelmar.is_assoc_admin(association_id));
create policy users_update_staff on public.users for update
  to authenticated using ((select kelmar.is_staff())) with check ((select kelmar.is_staff()));

-- Rows come and go with the login accounts (auth triggers and server functions).
revoke all on public.users from anon;
grant select (id, association_id) on public.users to anon;
revoke insert, delete on public.users from authenticated;

-- Platform staff -------------------------------------------------------------------------------

create or replace function kelmar.super_admins_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  changed text[];
  allowed text[] := '{}';
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if old.auth_user_id = auth.uid() then
    allowed := array['first_name', 'last_name', 'display_name', 'phone', 'job_title', 'department',
      'avatar_url', 'last_login_at', 'password_changed_at', 'must_change_password'];
  end if;
  if not changed <@ allowed then
    raise exception 'not allowed to change %', array_to_string(
        array(select c from unnest(changed) c where c <> all (allowed)), ', ')
      using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger super_admins_30_guard before update on public.super_admins
  for each row execute function kelmar.super_admins_guard();

-- Any signed-in user may read their own row (the sign-in checks whether it is staff).
create policy super_admins_select_own on public.super_admins for select
  to authenticated using (auth_user_id = (select auth.uid()));
create policy super_admins_select_staff on public.super_admins for select
  to authenticated using ((select kelmar.is_staff()));
create policy super_admins_update_own on public.super_admins for update
  to authenticated using (auth_user_id = (select auth.uid()))
  with check (auth_user_id = (select auth.uid()));

revoke all on public.super_admins from anon;
revoke insert, delete on public.super_admins from authenticated;

revoke execute on all functions in schema kelmar from public;
grant execute on all functions in schema kelmar to anon, authenticated, service_role;

-- Change capture for the realtime channels on these tables, when the realtime layer is present.
do $$
begin
  if exists (select 1 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
             where n.nspname = 'kelmar_meta' and p.proname = 'enable_realtime') then
    execute 'select kelmar_meta.enable_realtime(''public.associations''::regclass)';
    execute 'select kelmar_meta.enable_realtime(''public.users''::regclass)';
  end if;
end
$$;
