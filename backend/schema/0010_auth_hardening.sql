-- Auth hardening: the refresh token family's lineage (a lost refresh reply may be repeated), the
-- sign-in throttle per address and client, per-client limits of the anonymous address checks,
-- repeated sign-ups of an unconfirmed address that wait for their own link, and the secret that
-- lets only the registering person become an association's first administrator.

-- Refresh tokens ---------------------------------------------------------------------------------

-- The token this one replaced. A revoked token whose child is the session's active token is the
-- reply a client never received; any older one means a copy is in someone else's hands.
alter table auth.refresh_tokens add column if not exists parent_id bigint;

-- Sign-in throttle -------------------------------------------------------------------------------

-- Failed password sign-ins per normalised address (as the sign-in compares it) and client
-- address. Private to the server.
create table auth.sign_in_throttle (
  address text not null,
  client text not null,
  failures integer not null default 0,
  blocked_until timestamptz,
  updated_at timestamptz not null default now(),
  primary key (address, client)
);

-- How many failures pass without a wait, and the wait after each further one: 1 s, doubling up
-- to 15 minutes. A day without attempts forgets the failures.
create or replace function auth.sign_in_wait(p_failures integer) returns interval
language sql immutable set search_path = '' as $$
  select case when p_failures < 5 then null
              else make_interval(secs => least(900, power(2, least(p_failures - 5, 20)))) end
$$;

-- Takes one attempt for (address, client): the seconds still to wait, or 0 when the attempt may
-- check its password. The attempt counts as a failure until auth.sign_in_succeeded() clears it,
-- so that parallel guesses cannot all pass while their password checks run.
create or replace function auth.take_sign_in_attempt(p_address text, p_client text)
returns double precision
language plpgsql security definer set search_path = '' as $$
declare
  t auth.sign_in_throttle;
  n integer;
begin
  if random() < 0.01 then
    delete from auth.sign_in_throttle s
    where s.updated_at < now() - interval '1 day'
      and (s.blocked_until is null or s.blocked_until < now());
  end if;
  insert into auth.sign_in_throttle (address, client) values (p_address, p_client)
  on conflict do nothing;
  select * into t from auth.sign_in_throttle s
  where s.address = p_address and s.client = p_client for update;
  if t.blocked_until > now() then
    return greatest(1, ceil(extract(epoch from t.blocked_until - now())));
  end if;
  n := case when t.updated_at < now() - interval '1 day' then 0 else t.failures end + 1;
  update auth.sign_in_throttle s
     set failures = n, updated_at = now(), blocked_until = now() + auth.sign_in_wait(n)
   where s.address = p_address and s.client = p_client;
  return 0;
end
$$;

create or replace function auth.sign_in_succeeded(p_address text, p_client text) returns void
language sql security definer set search_path = '' as $$
  delete from auth.sign_in_throttle s where s.address = p_address and s.client = p_client
$$;

-- Per-client limits ------------------------------------------------------------------------------

-- A token bucket per kind of request and client address: `burst` requests at once, refilled at
-- `per_minute`. Private to the server.
create table auth.client_throttle (
  bucket text not null,
  client text not null,
  tokens double precision not null,
  updated_at timestamptz not null default now(),
  primary key (bucket, client)
);

-- Takes one request of `p_bucket` for `p_client`; false when the client has none left.
create or replace function auth.take_client_slot(p_bucket text, p_client text, p_burst integer,
                                                 p_per_minute double precision) returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  available double precision;
begin
  if random() < 0.01 then
    delete from auth.client_throttle c where c.updated_at < now() - interval '1 day';
  end if;
  insert into auth.client_throttle (bucket, client, tokens) values (p_bucket, p_client, p_burst)
  on conflict do nothing;
  select least(p_burst, c.tokens + greatest(0, extract(epoch from now() - c.updated_at))
                                   * p_per_minute / 60)
    into available
    from auth.client_throttle c where c.bucket = p_bucket and c.client = p_client for update;
  update auth.client_throttle c
     set tokens = case when available >= 1 then available - 1 else available end,
         updated_at = now()
   where c.bucket = p_bucket and c.client = p_client;
  return available >= 1;
end
$$;

-- The network address of the request's client, as the server set it for the transaction.
create or replace function auth.client_address() returns text
language sql stable set search_path = '' as $$
  select coalesce(nullif(current_setting('request.client_address', true), ''), 'unknown')
$$;

-- The registration form's address check, limited per client so that it cannot list members.
create or replace function public.check_email_exists(p_email text) returns boolean
language plpgsql volatile security definer set search_path = '' as $$
begin
  if not auth.take_client_slot('check_email_exists', auth.client_address(), 60, 30) then
    raise exception 'Too many address checks. Please try again later.' using errcode = 'PT429';
  end if;
  return exists (select 1 from public.users u
                 where lower(u.email) = lower(btrim(coalesce(p_email, '')))
                   and u.association_id is not null);
end
$$;

revoke execute on function public.check_email_exists(text) from public;
grant execute on function public.check_email_exists(text) to anon, authenticated, service_role;

-- A recovery request: one statement whatever the address, so that the answer and the work do
-- not tell known addresses from unknown ones. Returns false when the client is over its limit.
create or replace function auth.request_recovery(
  p_client text, p_address text, p_token_hash text, p_redirect_to text, p_ttl_secs bigint,
  p_subject text, p_body text, p_link text) returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid;
begin
  if not auth.take_client_slot('recover', p_client, 30, 6) then
    return false;
  end if;
  select u.id into uid from auth.users u where lower(u.email) = p_address;
  update auth.one_time_tokens t set used_at = now()
   where t.user_id = uid and t.token_type = 'recovery' and t.used_at is null;
  insert into auth.one_time_tokens (user_id, token_type, token_hash, redirect_to, expires_at)
  select uid, 'recovery', p_token_hash, nullif(p_redirect_to, ''),
         now() + make_interval(secs => p_ttl_secs)
  where uid is not null;
  update auth.users u set recovery_sent_at = now() where u.id = uid;
  insert into kelmar_meta.mail_outbox (to_email, subject, body, link, kind)
  select p_address, p_subject, p_body, p_link, 'recovery' where uid is not null;
  return true;
end
$$;

-- Repeated sign-ups --------------------------------------------------------------------------------

-- A sign-up of an address whose account is not confirmed yet: its own password and metadata,
-- waiting for its own link. Opening that link puts them on the account; opening any sign-up
-- link of the account voids the others.
create table auth.pending_signups (
  token_id uuid primary key references auth.one_time_tokens (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  encrypted_password text not null,
  raw_user_meta_data jsonb not null,
  claim_digest text,
  created_at timestamptz not null default now()
);
create index pending_signups_user_idx on auth.pending_signups (user_id);

-- The administrator claim --------------------------------------------------------------------------

-- The digest of the one-time secret the registration function handed out; the secret itself is
-- never stored.
alter table kelmar.association_registrations add column if not exists claim_digest text;
-- The digest of the claim secret a sign-up carried in its metadata (the secret is taken out of
-- the metadata before the account is stored).
alter table auth.users add column if not exists signup_claim_digest text;

create or replace function kelmar.claim_digest(p_meta jsonb) returns text
language sql immutable set search_path = '' as $$
  select case when jsonb_typeof(p_meta -> 'claim_secret') = 'string'
                   and length(p_meta ->> 'claim_secret') between 1 and 200
              then encode(extensions.digest(p_meta ->> 'claim_secret', 'sha256'), 'hex') end
$$;

create or replace function kelmar.auth_users_take_claim_secret() returns trigger
language plpgsql set search_path = '' as $$
begin
  if new.raw_user_meta_data ? 'claim_secret' then
    new.signup_claim_digest := kelmar.claim_digest(new.raw_user_meta_data);
    new.raw_user_meta_data := new.raw_user_meta_data - 'claim_secret';
  end if;
  return new;
end
$$;

create trigger auth_users_05_claim_secret before insert on auth.users
  for each row execute function kelmar.auth_users_take_claim_secret();

drop function if exists kelmar.register_association(text, text, timestamptz, text, text, text,
  text, text, integer, interval);

-- As before, plus the digest of the claim secret the caller receives.
create or replace function kelmar.register_association(
  p_name text, p_type text, p_establishment_date timestamptz, p_phone text, p_state text,
  p_country text, p_currency text, p_client_address text, p_max_per_address integer,
  p_window interval, p_claim_digest text) returns jsonb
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

  insert into kelmar.association_registrations (association_id, client_address, claim_digest)
  values (assoc.id, p_client_address, p_claim_digest);
  return to_jsonb(assoc);
end
$$;

-- The association and role a sign-up's metadata earns. "assoc_admin" of an association needs
-- the registration's claim secret, within the claim window, while the association has no
-- administrator; the registration record is claimed once (by this account). Accounts made by
-- server functions carry their association and role in the app metadata, which only the
-- service role writes. Platform roles are never granted here.
create or replace function kelmar.signup_grant(p_user_id uuid, p_meta jsonb, p_app jsonb,
                                               p_claim_digest text,
                                               out association_id uuid, out role_slug text)
language plpgsql security definer set search_path = '' as $$
declare
  wanted_role text := kelmar.norm_role(kelmar.meta_text(p_meta -> 'role_slug', 100));
  wanted_association uuid := kelmar.try_uuid(p_meta -> 'association_id');
begin
  role_slug := 'member';
  if kelmar.try_uuid(p_app -> 'association_id') is not null then
    select a.id into association_id from public.associations a
    where a.id = kelmar.try_uuid(p_app -> 'association_id');
    if association_id is not null then
      role_slug := coalesce(nullif(kelmar.norm_role(kelmar.meta_text(p_app -> 'role_slug', 100)),
                                   'super_admin'), 'member');
    end if;
  elsif wanted_role = 'assoc_admin' and wanted_association is not null
        and p_claim_digest is not null then
    -- The row lock on the registration record makes concurrent claims of one association
    -- queue up; only the first finds it unclaimed.
    update kelmar.association_registrations r
       set claimed_by = p_user_id, claimed_at = now()
     where r.association_id = wanted_association
       and r.claim_digest = p_claim_digest
       and (r.claimed_by is null or r.claimed_by = p_user_id)
       and r.created_at > now() - kelmar.registration_claim_window()
       and not exists (select 1 from public.users u
                       where u.association_id = wanted_association and u.id <> p_user_id
                         and kelmar.norm_role(u.role_slug) = 'assoc_admin')
    returning r.association_id into association_id;
    if association_id is not null then
      role_slug := 'assoc_admin';
    end if;
  end if;
end
$$;

-- Every new login account gets its `users` row, with what its sign-up earns.
create or replace function kelmar.users_from_signup() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  meta jsonb := coalesce(new.raw_user_meta_data, '{}');
  g record;
begin
  select * into g from kelmar.signup_grant(new.id, meta, coalesce(new.raw_app_meta_data, '{}'),
                                           new.signup_claim_digest);
  insert into public.users (id, association_id, email, first_name, last_name, phone, role_slug,
                            is_email_verified)
  values (new.id, g.association_id, lower(new.email),
          kelmar.meta_text(meta -> 'first_name', 100), kelmar.meta_text(meta -> 'last_name', 100),
          kelmar.meta_text(meta -> 'phone', 40), g.role_slug, new.email_confirmed_at is not null)
  on conflict do nothing;
  return null;
end
$$;

-- Opening a sign-up link (its token already used up): a waiting repeated sign-up of that token
-- replaces the account's password and metadata, ends its sessions and re-derives its `users`
-- row; then every other sign-up link of the account is void. Returns false when the token
-- belonged to a repeated sign-up of an account that was confirmed meanwhile.
create or replace function auth.open_signup_link(p_token_id uuid) returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  uid uuid;
  p auth.pending_signups;
  u auth.users;
  g record;
  meta jsonb;
begin
  select t.user_id into uid from auth.one_time_tokens t where t.id = p_token_id;
  select * into p from auth.pending_signups s where s.token_id = p_token_id;
  if p.token_id is not null then
    select * into u from auth.users x where x.id = uid for update;
    if u.email_confirmed_at is not null then
      delete from auth.pending_signups s where s.user_id = uid;
      return false;
    end if;
    update auth.users x
       set encrypted_password = p.encrypted_password, raw_user_meta_data = p.raw_user_meta_data,
           signup_claim_digest = p.claim_digest, updated_at = now()
     where x.id = uid
    returning * into u;
    delete from auth.sessions s where s.user_id = uid;
    meta := p.raw_user_meta_data;
    select * into g from kelmar.signup_grant(uid, meta, coalesce(u.raw_app_meta_data, '{}'),
                                             p.claim_digest);
    update public.users x
       set association_id = g.association_id, role_slug = g.role_slug,
           first_name = kelmar.meta_text(meta -> 'first_name', 100),
           last_name = kelmar.meta_text(meta -> 'last_name', 100),
           phone = kelmar.meta_text(meta -> 'phone', 40)
     where x.id = uid;
  end if;
  update auth.one_time_tokens t set used_at = now()
   where t.user_id = uid and t.token_type = 'signup' and t.used_at is null;
  delete from auth.pending_signups s where s.user_id = uid;
  return true;
end
$$;

-- Rights ---------------------------------------------------------------------------------------------

revoke all on auth.sign_in_throttle, auth.client_throttle, auth.pending_signups
  from public, anon, authenticated;
grant select, insert, update, delete on auth.sign_in_throttle, auth.client_throttle,
  auth.pending_signups to service_role;
-- Everything above is the server's own: the service role runs it, no request role does.
do $$
declare
  f text;
begin
  foreach f in array array[
    'auth.sign_in_wait(integer)', 'auth.take_sign_in_attempt(text, text)',
    'auth.sign_in_succeeded(text, text)',
    'auth.take_client_slot(text, text, integer, double precision)', 'auth.client_address()',
    'auth.request_recovery(text, text, text, text, bigint, text, text, text)',
    'auth.open_signup_link(uuid)',
    'kelmar.register_association(text, text, timestamptz, text, text, text, text, text, '
      || 'integer, interval, text)',
    'kelmar.signup_grant(uuid, jsonb, jsonb, text)', 'kelmar.claim_digest(jsonb)'] loop
    execute format('revoke execute on function %s from public, anon, authenticated', f);
    execute format('grant execute on function %s to service_role', f);
  end loop;
end
$$;
revoke execute on function kelmar.auth_users_take_claim_secret() from public, anon, authenticated;
