-- The member's own account: how each session was opened (a password change from a password
-- session must show the current password), the avatar bucket's rights, avatar addresses that
-- point only into this backend's own bucket, a confirmed address copied into the membership row,
-- and the deletion of one's own account.

-- Sessions ----------------------------------------------------------------------------------------
-- "password", "otp", "recovery", "invite" or "email_change": the way the session was opened.
-- Sessions from before this column count as password sessions.
alter table auth.sessions add column if not exists opened_by text not null default 'password';

-- This backend's own address ------------------------------------------------------------------
-- Written by the backend at each start (its port may move); one row.
create table if not exists kelmar_meta.server_origin (
  id boolean primary key default true check (id),
  origin text not null
);
revoke all on kelmar_meta.server_origin from public, anon, authenticated;

-- Whether `p_url` is the public address of an object of bucket `avatars` under
-- `avatars/<p_user>/`, served by this backend (by either loopback name of its origin).
create or replace function kelmar.own_avatar_url(p_user uuid, p_url text) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((
    select exists (
      select 1 from storage.objects o
       where o.bucket_id = 'avatars'
         and o.name = substr(p_url, length(base.prefix) + 1)
         and array_length(storage.foldername(o.name), 1) = 2
         and (storage.foldername(o.name))[1] = 'avatars'
         and (storage.foldername(o.name))[2] = p_user::text)
    from (select b || '/storage/v1/object/public/avatars/' as prefix
            from kelmar_meta.server_origin s,
                 unnest(array[s.origin, replace(s.origin, '://127.0.0.1:', '://localhost:')]) b) base
    where starts_with(p_url, base.prefix)
      and substr(p_url, length(base.prefix) + 1) ~ '^avatars/[0-9a-f-]{36}/[^/?#%]+\.jpg$'
    limit 1), false)
$$;
revoke execute on function kelmar.own_avatar_url(uuid, text) from public;
grant execute on function kelmar.own_avatar_url(uuid, text) to authenticated, service_role;

-- An avatar address written by a client names one of the writer's own uploaded avatars; no
-- member can make other members' clients fetch an outside address.
create or replace function kelmar.users_avatar_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() and new.avatar_url is distinct from old.avatar_url
     and new.avatar_url is not null and not kelmar.own_avatar_url(old.id, new.avatar_url) then
    raise exception 'the avatar address must name an uploaded avatar of this account'
      using errcode = '42501';
  end if;
  return new;
end
$$;
create trigger users_32_avatar_guard before update of avatar_url on public.users
  for each row execute function kelmar.users_avatar_guard();

-- Avatars -----------------------------------------------------------------------------------------
-- Public reads by address. A member adds `avatars/<own id>/<name>.jpg`, active staff
-- `avatars/super_admin/<own login id>/<name>.jpg`, JPEG only; no client replaces or removes one
-- (no update or delete policy).
update storage.buckets set allowed_mime_types = array['image/jpeg'] where id = 'avatars';

create or replace function kelmar.avatar_upload_ok(p_name text) returns boolean
language sql stable set search_path = '' as $$
  select coalesce(
    storage.filename(p_name) ~ '^[^/]+\.jpg$' and length(storage.filename(p_name)) > 4
      and (
        (array_length(storage.foldername(p_name), 1) = 2
         and (storage.foldername(p_name))[1] = 'avatars'
         and (storage.foldername(p_name))[2] = auth.uid()::text)
        or
        (array_length(storage.foldername(p_name), 1) = 3
         and (storage.foldername(p_name))[1] = 'avatars'
         and (storage.foldername(p_name))[2] = 'super_admin'
         and (storage.foldername(p_name))[3] = auth.uid()::text
         and kelmar.is_staff())),
    false)
$$;
grant execute on function kelmar.avatar_upload_ok(text) to authenticated, service_role;

create policy avatars_bucket_insert on storage.objects for insert
  to authenticated with check (
    bucket_id = 'avatars' and kelmar.avatar_upload_ok(name)
    and lower(btrim(split_part(coalesce(metadata ->> 'mimetype', ''), ';', 1))) = 'image/jpeg');

-- A confirmed address ---------------------------------------------------------------------------
-- A changed login address, once its link is opened, becomes the membership row's address.
create or replace function kelmar.users_email_from_login() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.users u set email = lower(new.email)
   where u.id = new.id and u.email is distinct from lower(new.email);
  return null;
end
$$;
revoke execute on function kelmar.users_email_from_login() from public, anon, authenticated;
create trigger auth_users_40_email_to_member after update of email on auth.users
  for each row when (old.email is distinct from new.email)
  execute function kelmar.users_email_from_login();

-- Deleting an account -----------------------------------------------------------------------------
-- Two paths. The caller's own account (p_user = p_caller): refused for staff and for the last
-- active administrator of an association; the address's join requests everywhere go with it.
-- An active administrator deleting a member of their association: as before, the requests at
-- that association only. Either way the mail log rows of the address, then the login (the users
-- row goes with it); the rows keyed to the user follow their foreign keys (activity entries keep
-- their texts without the user's id). The avatar objects
-- go too: their ids are returned so that the caller removes the files after the commit.
-- Refusals carry a SQLSTATE of the P04xx family with a message for the user.
create or replace function kelmar.delete_member_account(p_caller uuid, p_user uuid)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_caller public.users;
  v_target public.users;
  v_email text;
  v_objects uuid[];
begin
  if exists (select 1 from public.super_admins s where s.auth_user_id = p_user) then
    raise exception 'This account belongs to platform staff.' using errcode = 'P0403';
  end if;
  if p_caller = p_user then
    select * into v_target from public.users where id = p_user for update;
    if v_target.association_id is not null and v_target.is_active is not false
       and kelmar.norm_role(v_target.role_slug) = 'assoc_admin' then
      -- The same lock as the users guard's, so that two administrators leaving at once cannot
      -- both see the other one still there.
      perform pg_advisory_xact_lock(hashtext('kelmar.assoc_admins'),
                                    hashtext(v_target.association_id::text));
      if not exists (select 1 from public.users u
                      where u.association_id = v_target.association_id and u.id <> p_user
                        and u.is_active is not false
                        and kelmar.norm_role(u.role_slug) = 'assoc_admin') then
        raise exception 'Appoint another administrator before deleting this account.'
          using errcode = 'P0409';
      end if;
    end if;
    v_email := lower(btrim(coalesce(
      (select a.email from auth.users a where a.id = p_user), v_target.email, '')));
    delete from public.association_join_requests r where lower(r.email) = v_email;
  else
    select * into v_caller from public.users where id = p_caller;
    select * into v_target from public.users where id = p_user for update;
    if v_target.id is null or v_caller.id is null or v_target.association_id is null
       or v_caller.association_id is distinct from v_target.association_id
       or v_caller.is_active is false or kelmar.norm_role(v_caller.role_slug) <> 'assoc_admin' then
      raise exception 'Only an active administrator of the member''s association can delete it.'
        using errcode = 'P0403';
    end if;
    v_email := lower(btrim(coalesce(
      (select a.email from auth.users a where a.id = p_user), v_target.email, '')));
    delete from public.association_join_requests r
     where r.association_id = v_target.association_id and lower(r.email) = v_email;
  end if;

  delete from public.email_logs e where lower(e.to_email) = v_email;
  with gone as (
    delete from storage.objects o
     where o.bucket_id = 'avatars' and starts_with(o.name, 'avatars/' || p_user::text || '/')
    returning o.id)
  select coalesce(array_agg(id), '{}') into v_objects from gone;
  delete from auth.users where id = p_user;
  delete from public.users where id = p_user;
  return jsonb_build_object('ok', true, 'object_ids', to_jsonb(v_objects));
end
$$;
revoke execute on function kelmar.delete_member_account(uuid, uuid) from public;
grant execute on function kelmar.delete_member_account(uuid, uuid) to service_role;
